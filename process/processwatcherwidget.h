#pragma once

#include "processsnapshot.h"

#include "platform/processes.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;
class EndTaskRunner;
class ProcessSampler;

class ProcessWatcherWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessWatcherWidget(QWidget *parent = nullptr);
    ~ProcessWatcherWidget() override;

signals:
    void requestToast(const QString &title, const QString &text, const QString &state, bool success,
                      bool autoDismiss);

private slots:
    void applySnapshot(const ProcessSnapshot &snapshot);
    void onSearchChanged(const QString &text);
    void onRefreshRateChanged(int index);
    void onEndTask();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildTable();
    QString formatBytes(quint64 bytes) const;
    void reportEndResult(platform::EndResult result);

    QLabel *cpuValueLabel = nullptr;
    QLabel *ramValueLabel = nullptr;
    QLabel *diskValueLabel = nullptr;
    QLabel *uptimeValueLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *refreshCombo = nullptr;
    QPushButton *endTaskButton = nullptr;
    QTableWidget *table = nullptr;
    QList<ProcessRow> rows;
    QString filterText;
    bool tableStale = false;
    QThread *samplerThread = nullptr;
    ProcessSampler *sampler = nullptr;
    EndTaskRunner *endTaskRunner = nullptr;
};
