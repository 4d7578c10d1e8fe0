#include "app/launchsound.h"

#include "platform/sound.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kAlias = QStringLiteral("loginSfx");

std::wstring commandFor(const QString &text)
{
    return text.toStdWString();
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

QStringList builtInLaunchMp3Paths()
{
    return {};
}

QStringList launchWavCandidates(const QString &applicationDir)
{
    const QStringList raw = {
        applicationDir + QStringLiteral("/assets/login.wav"),
        applicationDir + QStringLiteral("/login.wav"),
        applicationDir + QStringLiteral("/../assets/login.wav"),
        applicationDir + QStringLiteral("/../../assets/login.wav"),
        QStringLiteral("assets/login.wav"),
        QStringLiteral("login.wav"),
    };
    QStringList cleaned;
    cleaned.reserve(raw.size());
    for (const QString &path : raw)
        cleaned.append(QDir::cleanPath(path));
    return cleaned;
}

LaunchSoundResult playLaunchSound(const QStringList &mp3Paths, const QString &applicationDir,
                                  const std::function<void()> &toolkitBeep)
{
    platform::SoundServices &sound = platform::sound();
    // An earlier instance may still hold the alias; failing here is normal.
    sound.sendMciCommand(commandFor(QStringLiteral("close ") + kAlias));

    for (const QString &mp3 : mp3Paths) {
        if (!isFile(mp3))
            continue;
        const QString open = QStringLiteral("open \"%1\" type mpegvideo alias %2")
                                 .arg(QDir::toNativeSeparators(mp3), kAlias);
        if (sound.sendMciCommand(commandFor(open)) != 0)
            continue;
        sound.sendMciCommand(commandFor(QStringLiteral("play %1 from 0").arg(kAlias)));
        return {LaunchSoundChoice::Mp3, mp3};
    }

    for (const QString &wav : launchWavCandidates(applicationDir)) {
        if (!isFile(wav))
            continue;
        // A WAV that cannot be played goes unnoticed, as on Windows.
        sound.playSoundFile(wav.toStdWString());
        return {LaunchSoundChoice::Wav, wav};
    }

    if (sound.messageBeep() == platform::BeepResult::LeftToToolkit && toolkitBeep)
        toolkitBeep();
    return {};
}
