#include "shell/livelookupservice.h"

#include "platform/lookup.h"
#include "shell/live_info.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// How long ending waits for a killed look-up program to be gone.
constexpr int kEndWaitMs = 5000;

// The command's line, in UTF-8 as the platform promises; a byte-order mark
// some programs put first is no part of it.
QString commandOutput(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

LiveLookupService::LiveLookupService(QObject *parent)
    : QObject(parent)
    , m_locationText(QStringLiteral("Location: Resolving..."))
    , m_weatherText(QStringLiteral("Weather: Resolving..."))
{
}

LiveLookupService::~LiveLookupService()
{
    endRunning();
}

void LiveLookupService::refresh()
{
    if (!m_enabled) {
        setLocationText(QStringLiteral("Location: Off"));
        setWeatherText(QStringLiteral("Weather: Off"));
        return;
    }
    setLocationText(QStringLiteral("Location: Resolving..."));
    setWeatherText(QStringLiteral("Weather: Resolving..."));
    start(Kind::Location);
    start(Kind::Weather);
}

void LiveLookupService::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        endRunning();
    refresh();
}

void LiveLookupService::start(Kind kind)
{
    const LiveLookupSettings &settings = liveLookupSettings();
    const bool location = kind == Kind::Location;
    const QString url = location ? liveinfo::geolocationUrl(settings) : liveinfo::weatherUrl(settings);
    const std::optional<platform::LookupCommand> command = platform::lookups().command(
        location ? platform::LookupKind::Location : platform::LookupKind::Weather, url.toStdString());
    if (!command) {
        startRequest(kind, url);
        return;
    }
    QStringList arguments;
    for (const std::string &argument : command->arguments)
        arguments << QString::fromStdString(argument);
    startCommand(kind, QString::fromStdString(command->program), arguments);
}

// A look-up, through a command or in process, settles exactly once: with its
// line, or with nothing when it cannot start, fails, answers more than
// kMaxAnswerBytes or outlives the time-out. An answer is never held beyond
// that size: a larger one is cut off as soon as it shows.
std::function<bool(const QString &)> LiveLookupService::settler(Kind kind)
{
    auto settled = std::make_shared<bool>(false);
    return [this, settled, kind, round = m_round](const QString &output) {
        if (*settled)
            return false;
        *settled = true;
        finish(kind, round, output);
        return true;
    };
}

void LiveLookupService::startCommand(Kind kind, const QString &program, const QStringList &arguments)
{
    const auto settle = settler(kind);
    auto answer = std::make_shared<QByteArray>();

    auto *process = new QProcess(this);
    // Never read, so never kept.
    process->setStandardErrorFile(QProcess::nullDevice());
    auto *deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(process, &QProcess::readyReadStandardOutput, this, [process, answer, settle] {
        if (liveinfo::readAnswer(*process, *answer))
            return;
        process->closeReadChannel(QProcess::StandardOutput);
        if (settle(QString()))
            process->kill(); // finished follows and deletes it
    });
    connect(process, &QProcess::finished, this, [process, answer, settle] {
        settle(liveinfo::readAnswer(*process, *answer) ? commandOutput(*answer) : QString());
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, settle](QProcess::ProcessError error) {
        // Nothing else follows a failed start; other errors end in finished.
        if (error == QProcess::FailedToStart && settle(QString()))
            process->deleteLater();
    });
    connect(deadline, &QTimer::timeout, this, [process, settle] {
        if (settle(QString()))
            process->kill(); // finished follows and deletes it
    });
    deadline->start(liveLookupSettings().timeoutMs);
    process->start(program, arguments, QIODevice::ReadWrite);
}

void LiveLookupService::startRequest(Kind kind, const QString &url)
{
    const auto settle = settler(kind);
    auto answer = std::make_shared<QByteArray>();
    QString (*lineFromJson)(const QByteArray &) =
        kind == Kind::Location ? &liveinfo::geolocationLineFromJson : &liveinfo::weatherLineFromJson;

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(url)));
    // What is not read yet stays with the network stack, up to this much.
    reply->setReadBufferSize(liveinfo::kMaxAnswerBytes);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > liveinfo::kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, answer] {
        if (!liveinfo::readAnswer(*reply, *answer))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, answer, settle, lineFromJson] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
                              && liveinfo::readAnswer(*reply, *answer);
        settle(answered ? lineFromJson(*answer) : QString());
        reply->deleteLater();
    });
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(liveLookupSettings().timeoutMs);
}

void LiveLookupService::finish(Kind kind, quint64 round, const QString &output)
{
    if (round != m_round)
        return;
    if (kind == Kind::Location)
        setLocationText(liveinfo::locationLabelText(output));
    else
        setWeatherText(liveinfo::weatherLabelText(output));
}

// Whatever is under way is cut loose from this object first: a program
// killed here or a request aborted here reports nothing.
void LiveLookupService::endRunning()
{
    ++m_round;
    const auto processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        QObject::disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(kEndWaitMs);
        delete process;
    }
    if (m_network) {
        const auto replies = m_network->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies) {
            QObject::disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            delete reply;
        }
    }
}

void LiveLookupService::setLocationText(const QString &text)
{
    m_locationText = text;
    emit locationTextChanged(text);
}

void LiveLookupService::setWeatherText(const QString &text)
{
    m_weatherText = text;
    emit weatherTextChanged(text);
}
