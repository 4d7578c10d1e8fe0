#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Absolute MP3 files tried first for the launch sound, in order. None are
// shipped, so the search starts at the WAV files.
QStringList builtInLaunchMp3Paths();

// The WAV files tried when no MP3 opened, in order, each a clean path.
QStringList launchWavCandidates(const QString &applicationDir);

enum class LaunchSoundChoice { Mp3, Wav, Beep };

struct LaunchSoundResult
{
    LaunchSoundChoice choice = LaunchSoundChoice::Beep;
    QString file; // the MP3 or WAV that was started; empty for the beep
};

// Starts the launch sound through the platform's sound services and returns
// at once. toolkitBeep stands in where the platform has no beep of its own.
LaunchSoundResult playLaunchSound(const QStringList &mp3Paths, const QString &applicationDir,
                                  const std::function<void()> &toolkitBeep);
