#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;

// The Dashboard's location and weather: both web look-ups, run the way the
// system provides (its own command, or one GET in process), and the two
// lines they end in. Online look-ups can be switched off: then nothing is
// sent and the lines read "Off". GUI thread only.
class LiveLookupService : public QObject
{
    Q_OBJECT

public:
    explicit LiveLookupService(QObject *parent = nullptr);
    // Ends what is still running; none of it reports.
    ~LiveLookupService() override;

    // Starts both look-ups; the lines read "Resolving..." until each answers.
    // Switched off, it starts nothing.
    void refresh();

    // Off ends what runs (its answers never show) and sends nothing more;
    // on again starts a refresh at once.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    QString locationText() const { return m_locationText; }
    QString weatherText() const { return m_weatherText; }

signals:
    void locationTextChanged(const QString &text);
    void weatherTextChanged(const QString &text);

private:
    enum class Kind { Location, Weather };

    void start(Kind kind);
    void startCommand(Kind kind, const QString &program, const QStringList &arguments);
    void startRequest(Kind kind, const QString &url);
    // Hands a look-up's line (empty for no answer) on once; true that first time.
    std::function<bool(const QString &)> settler(Kind kind);
    // Shows a look-up's line, if it was started since the last switch-off.
    void finish(Kind kind, quint64 round, const QString &output);
    void endRunning();
    void setLocationText(const QString &text);
    void setWeatherText(const QString &text);

    bool m_enabled = true;
    // Look-ups started before the last switch-off do not count.
    quint64 m_round = 0;
    QString m_locationText;
    QString m_weatherText;
    QNetworkAccessManager *m_network = nullptr;
};
