/*
 * Declares a widget that takes process snapshots through a slot and can hold one back while it is
 * not seen. Showing, hiding and events of a watched window bear on whether it is seen, which
 * decides whether sampling runs.
 */
#pragma once

#include "processsnapshot.h"

#include "platform/processes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QThread;
class EndTaskRunner;
class ProcessFilterProxy;
class ProcessSampler;
class ProcessTableModel;

class ProcessWatcherWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessWatcherWidget(QWidget *parent = nullptr);
    ~ProcessWatcherWidget() override;

signals:
    // The widget only asks for a toast; without a connected receiver the request is lost.
    void requestToast(const QString &title, const QString &text, const QString &state, bool success,
                      bool autoDismiss);

private slots:
    void applySnapshot(const ProcessSnapshot &snapshot);
    void onSearchChanged(const QString &text);
    void onRefreshRateChanged(int index);
    void onEndTask();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Called only for objects this widget was installed on as a filter; returning true keeps the
    // event from the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSnapshot(const ProcessSnapshot &snapshot);
    // Nobody sees a page behind another or a minimised window: the sampler
    // pauses and snapshots wait, until the page can be seen again.
    bool isSeen() const;
    void updateSampling();
    // Callers must handle the empty result before acting on a row.
    std::optional<ProcessRow> selectedProcess() const;
    QString formatBytes(quint64 bytes) const;
    void reportEndResult(platform::EndResult result);

    QLabel *cpuValueLabel = nullptr;
    QLabel *ramValueLabel = nullptr;
    QLabel *diskValueLabel = nullptr;
    QLabel *uptimeValueLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *refreshCombo = nullptr;
    QPushButton *endTaskButton = nullptr;
    QTableView *table = nullptr;
    ProcessTableModel *model = nullptr;
    ProcessFilterProxy *proxy = nullptr;
    QString filterText;
    // Holds one snapshot at most, so storing a newer one replaces the older instead of queueing
    // it.
    std::optional<ProcessSnapshot> pendingSnapshot;
    // Turns null by itself when the window is destroyed, so it never dangles.
    QPointer<QWidget> watchedWindow;
    bool samplerStarted = false;
    bool samplerRunning = false;
    // Qt does not allow a QThread object to be destroyed while its thread still runs.
    QThread *samplerThread = nullptr;
    ProcessSampler *sampler = nullptr;
    EndTaskRunner *endTaskRunner = nullptr;
};
