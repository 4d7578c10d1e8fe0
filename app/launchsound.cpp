/*
 * Picks one launch sound: the given MP3 files are tried in turn until one starts, then the first
 * login.wav that exists near the application or in the working directory is played, and failing
 * that a beep. The result names the choice and its path; a beep gives the default result.
 */
#include "app/launchsound.h"

#include "platform/sound.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

QStringList builtInLaunchMp3Paths()
{
    // Empty, so a launch with this list goes straight to the WAV search.
    return {};
}

QStringList launchWavCandidates(const QString &applicationDir)
{
    // In order of preference; the last two are relative to the working directory.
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
    // An earlier launch may still be playing.
    sound.stopMedia();

    for (const QString &mp3 : mp3Paths) {
        if (!isFile(mp3))
            continue;
        // A file that does not start is passed over and the next one is tried.
        if (sound.playMedia(QDir::toNativeSeparators(mp3).toStdWString()) == platform::SoundOutcome::Started)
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
