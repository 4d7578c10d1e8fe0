#pragma once

#include <QString>
#include <QtGlobal>

class QByteArray;
class QDateTime;
class QIODevice;

// Where the Dashboard's location and weather come from. Built in; tests point
// the bases at a loopback server and shorten the time-out.
struct LiveLookupSettings
{
    QString geolocationBase = QStringLiteral("http://ip-api.com");
    QString weatherBase = QStringLiteral("https://wttr.in");
    // A look-up still running after this long is given up as "no answer".
    int timeoutMs = 60000;
};

// The settings every later look-up uses. GUI thread only.
LiveLookupSettings &liveLookupSettings();

namespace liveinfo {

QString geolocationUrl(const LiveLookupSettings &settings);
QString weatherUrl(const LiveLookupSettings &settings);

// "city|region|country" and "12C, Partly cloudy" from the services' JSON
// answers, as the system's own look-up commands print them; empty for
// anything that is not the expected JSON.
QString geolocationLineFromJson(const QByteArray &body);
QString weatherLineFromJson(const QByteArray &body);

// A look-up answer larger than this counts as no answer.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// Appends what the device has ready to the answer. False once the answer is
// larger than kMaxAnswerBytes; nothing more is read then.
bool readAnswer(QIODevice &device, QByteArray &answer);

// The most characters one shown field may have.
constexpr int kMaxFieldLength = 64;

// A remote field as shown: one line (line breaks and tabs become spaces,
// other control characters go, white space runs shrink to one space) of at
// most kMaxFieldLength characters, the last one an ellipsis when cut.
QString cleanField(const QString &text);

// Label texts for a look-up's output line, each field cleaned.
QString locationLabelText(const QString &output);
QString weatherLabelText(const QString &output);

// English names and AM/PM whatever the system's language.
QString clockText(const QDateTime &when);
QString dateText(const QDateTime &when);

// 512 B, 3 KB, 15.9 GB: divide by 1024 up to TB, one decimal from MB on.
QString formatBytesULongLong(quint64 bytes);

} // namespace liveinfo
