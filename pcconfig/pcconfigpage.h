#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

// The "PC Config" page: seven cards of hardware and OS facts, refreshable and
// copied to the clipboard as a plain-text report.
class PCConfigPage : public QWidget
{
    Q_OBJECT

public:
    // One card's rows: key to the label showing its value (owned by the card).
    struct Section
    {
        QMap<QString, QLabel *> labels;
    };

    // Builds the page and fills it once before returning.
    explicit PCConfigPage(QWidget *parent = nullptr);

    QString buildReport() const;
    QWidget *createSectionCard(const QString &title, Section &section, const QList<QString> &keys);

    // Trimmed standard output of one PowerShell command; empty when it could
    // not start or ran past the time-out (then it is killed).
    QString runPowerShell(const QString &command) const;
    QString valueOrUnknown(const QString &value) const;
    void setValue(Section &section, const QString &key, const QString &value);
    static QString formatBytes(quint64 bytes);

public slots:
    void refreshInfo();
    void copyReport();

private:
    // Runs the commands side by side, all within one time-out.
    QStringList runPowerShellTogether(const QStringList &commands) const;
    // The raw answers of the fifteen hardware facts, in InventoryFact order.
    QStringList queryInventory() const;

    Section osSection;
    Section cpuSection;
    Section gpuSection;
    Section ramSection;
    Section storageSection;
    Section boardSection;
    Section displaySection;
    QPushButton *refreshButton = nullptr;
    QPushButton *copyButton = nullptr;
};
