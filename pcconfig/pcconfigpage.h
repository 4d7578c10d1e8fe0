#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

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

    // One card as the report lists it: its title and each row's key and
    // current text, rows in key order.
    struct ReportSection
    {
        QString title;
        QList<std::pair<QString, QString>> rows;
    };

    QString buildReport() const;
    // What buildReport() writes, for other renderings of the same facts.
    QList<ReportSection> reportSections() const;
    // Back to "Unknown" for the rows read from the primary screen: on a
    // platform whose screen is a stand-in they would describe no real display.
    void forgetScreenFacts();
    QWidget *createSectionCard(const QString &title, Section &section, const QList<QString> &keys);

    QString valueOrUnknown(const QString &value) const;
    void setValue(Section &section, const QString &key, const QString &value);
    static QString formatBytes(quint64 bytes);
    // The "Refresh" row for the toolkit's display system (its platform name):
    // a rate read from the display, or empty ("Unknown") where the toolkit's
    // figure is only its 60 Hz fallback. X11's comes from the display server.
    static QString refreshRateText(const QString &displaySystem, qreal toolkitHz, std::optional<double> serverHz);

public slots:
    void refreshInfo();
    void copyReport();

private:
    // The rows that come from the primary screen, empty ones shown "Unknown".
    void setScreenFacts(const QString &primary, const QString &resolution, const QString &refresh,
                        const QString &scale);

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
