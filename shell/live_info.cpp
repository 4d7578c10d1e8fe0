/*
 * Turns look-up answers, times and byte counts into display text. A body gathered by readAnswer is
 * reduced to one line by the JSON function for its kind, and the matching label function cleans
 * and words that line. A body that is not a JSON object gives an empty line, which the labels show
 * as Unknown or Unavailable.
 */
#include "shell/live_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

namespace {

const QLocale &englishLocale()
{
    // Built on the first call and shared afterwards, independent of the default locale.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// What the system's look-up command prints for a JSON scalar: strings as they
// are, numbers in their shortest form, anything else nothing.
QString scalarText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Fifteen significant digits without trailing zeros: 12.0 prints as "12", and 0.1 shows no
    // binary rounding tail.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return QString();
}

// Characters that start a new line or a tab stop: a space in a one-line field.
bool breaksLine(char32_t c)
{
    switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

LiveLookupSettings &liveLookupSettings()
{
    static LiveLookupSettings settings;
    return settings;
}

namespace liveinfo {

QString geolocationUrl(const LiveLookupSettings &settings)
{
    return settings.geolocationBase + QStringLiteral("/json");
}

QString weatherUrl(const LiveLookupSettings &settings)
{
    return settings.weatherBase + QStringLiteral("?format=j1");
}

QString geolocationLineFromJson(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return QString();
    const QJsonObject answer = document.object();
    // Both separators are written even when a value is missing, so locationLabelText still finds
    // three parts.
    return scalarText(answer.value(QLatin1String("city"))) + QLatin1Char('|')
           + scalarText(answer.value(QLatin1String("regionName"))) + QLatin1Char('|')
           + scalarText(answer.value(QLatin1String("country")));
}

QString weatherLineFromJson(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return QString();
    // A missing key gives an empty array, and at(0) on that gives an undefined value, so the
    // object test below covers both cases.
    const QJsonValue first = document.object().value(QLatin1String("current_condition")).toArray().at(0);
    if (!first.isObject())
        return QString();
    const QJsonObject condition = first.toObject();
    const QJsonValue description =
        condition.value(QLatin1String("weatherDesc")).toArray().at(0).toObject().value(QLatin1String("value"));
    return scalarText(condition.value(QLatin1String("temp_C"))) + QStringLiteral("C, ")
           + scalarText(description);
}

bool readAnswer(QIODevice &device, QByteArray &answer)
{
    while (answer.size() <= kMaxAnswerBytes && device.bytesAvailable() > 0) {
        // Asks for up to one byte beyond the limit: that extra byte is what tells an answer that
        // is too large from one of exactly 65536 bytes. The loop condition keeps the requested
        // size at 1 or more.
        const QByteArray chunk = device.read(kMaxAnswerBytes + 1 - answer.size());
        // A failed read also comes back empty; without this stop the loop could spin while bytes
        // are still reported as available.
        if (chunk.isEmpty())
            break;
        answer += chunk;
    }
    return answer.size() <= kMaxAnswerBytes;
}

QString cleanField(const QString &text)
{
    QString line;
    // Works on whole code points, so a character outside the basic plane counts once and is not
    // split into surrogates.
    for (const char32_t c : text.toUcs4()) {
        // Tested before the control category, because tabs and newlines are control characters too
        // and would vanish, joining the words around them.
        if (breaksLine(c))
            line += QLatin1Char(' ');
        else if (QChar::category(c) != QChar::Other_Control)
            line += QStringView(QChar::fromUcs4(c));
    }
    // Runs after the replacements, so the spaces they added shrink as well, and before the length
    // is measured.
    line = line.simplified();

    const QList<uint> characters = line.toUcs4();
    if (characters.size() <= kMaxFieldLength)
        return line;
    QString cut;
    // Takes 63 characters and leaves the 64th place to the ellipsis; trimming then drops a space
    // the cut may have left before it.
    for (int i = 0; i < kMaxFieldLength - 1; ++i)
        cut += QStringView(QChar::fromUcs4(characters.at(i)));
    return cut.trimmed() + QChar(0x2026);
}

QString locationLabelText(const QString &output)
{
    QString city = QStringLiteral("Unknown");
    QString region;
    QString country;
    // Empty parts are kept so that a missing region does not move the country into its place or
    // leave fewer than three parts.
    const QStringList parts = output.trimmed().split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() >= 3) {
        city = cleanField(parts.at(0));
        region = cleanField(parts.at(1));
        country = cleanField(parts.at(2));
    }
    // Checked after cleaning, so a city made only of white space or control characters counts as
    // unknown too.
    if (city.isEmpty() || city == QLatin1String("Unknown"))
        return QStringLiteral("Location: Unknown");
    // One arg() call, so a "%1" inside a place name stays as it is.
    return QStringLiteral("Location: %1, %2 %3").arg(city, region, country).trimmed();
}

QString weatherLabelText(const QString &output)
{
    const QString text = cleanField(output);
    return QStringLiteral("Weather: ") + (text.isEmpty() ? QStringLiteral("Unavailable") : text);
}

QString clockText(const QDateTime &when)
{
    // AP selects the 12-hour clock: 13:05:09 becomes "01:05:09 PM".
    return englishLocale().toString(when.time(), QStringLiteral("hh:mm:ss AP"));
}

QString dateText(const QDateTime &when)
{
    return englishLocale().toString(when.date(), QStringLiteral("dddd, MMMM d, yyyy"));
}

QString formatBytesULongLong(quint64 bytes)
{
    static const char *const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int kLastUnit = 4;
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1572864 bytes pass twice, to 1536 and then 1.5, and print as "1.5 MB"; 1023 never enters and
    // prints as "1023 B". The unit limit keeps the index inside the table, so larger values stay
    // in TB.
    while (value >= 1024.0 && unit < kLastUnit) {
        value *= 1.0 / 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', unit < 2 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

} // namespace liveinfo
