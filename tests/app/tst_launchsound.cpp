/*
 * Runs playLaunchSound() against a temporary folder tree and a recording sound service, and checks
 * both the reported choice and the platform calls made on the way. A data row names the files to
 * create. The test builds them in an AppFolder, installs the fake, calls the function once and
 * compares. The search under test goes from the caller's MP3 list to login.wav around the
 * application folder, then to the current folder, and ends at a beep. The current folder belongs
 * to the whole process, so the fixture must exist before the call and restores the old one
 * afterwards.
 */
#include "app/launchsound.h"
#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An installed application three folders deep, a separate working folder.
struct AppFolder
{
    QTemporaryDir root;
    // Initialised before the constructor body runs, so it holds the folder that was current before
    // setCurrent() below.
    QString savedCurrent = QDir::currentPath();

    AppFolder()
    {
        // Deep enough that the parent (inst/bin) and grandparent (inst) of the application folder
        // still lie inside the fixture. The work folder is outside inst, so a relative candidate
        // can't be the same file as one found from the application folder.
        QDir(root.path()).mkpath(QStringLiteral("inst/bin/app"));
        QDir(root.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(root.filePath(QStringLiteral("work")));
    }
    // This body runs before root is destroyed, so the process has left the work folder when
    // QTemporaryDir removes the tree. Windows refuses to remove a folder that is some process's
    // current one.
    ~AppFolder() { QDir::setCurrent(savedCurrent); }

    QString appDir() const { return root.filePath(QStringLiteral("inst/bin/app")); }
    QString path(const QString &relative) const { return root.filePath(relative); }

    void createFile(const QString &relative) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    void createFolder(const QString &relative) const { QVERIFY(QDir().mkpath(path(relative))); }
};

std::wstring w(const QString &text)
{
    return text.toStdWString();
}

} // namespace

class TestLaunchSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wavCandidatesInOrder_data();
    void wavCandidatesInOrder();
    void toolkitBeepOnlyWhereThePlatformHasNone();
    void mp3CandidatesComeFirst_data();
    void mp3CandidatesComeFirst();
};

void TestLaunchSound::wavCandidatesInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    // "<root>/..." for a path under the fixture, a bare relative path for the
    // current-folder candidates, empty for the beep.
    QTest::addColumn<QString>("expected");

    QTest::newRow("app assets") << QStringList{"inst/bin/app/assets/login.wav", "work/login.wav"} << QStringList{}
                                << "<root>/inst/bin/app/assets/login.wav";
    // From here the rows form a chain, each planting the expected winner beside the next place in
    // the search: the application folder, inst/bin/assets, inst/assets, the current folder's
    // assets, the current folder itself.
    QTest::newRow("app folder before its parent")
        << QStringList{"inst/bin/app/login.wav", "inst/bin/assets/login.wav"} << QStringList{}
        << "<root>/inst/bin/app/login.wav";
    // Paths are compared as text, so a result spelled inst/bin/app/../assets/login.wav would fail
    // although it names the same file.
    QTest::newRow("parent assets, cleaned") << QStringList{"inst/bin/assets/login.wav", "inst/assets/login.wav"}
                                            << QStringList{} << "<root>/inst/bin/assets/login.wav";
    QTest::newRow("grandparent assets, cleaned")
        << QStringList{"inst/assets/login.wav", "work/assets/login.wav"} << QStringList{}
        << "<root>/inst/assets/login.wav";
    QTest::newRow("current folder assets") << QStringList{"work/assets/login.wav", "work/login.wav"}
                                           << QStringList{} << "assets/login.wav";
    QTest::newRow("current folder") << QStringList{"work/login.wav"} << QStringList{} << "login.wav";
    // Two folders carry the name login.wav at earlier candidates. A plain existence test would
    // stop at the first of them.
    QTest::newRow("a folder is no sound file")
        << QStringList{"work/login.wav"} << QStringList{"inst/bin/app/assets/login.wav", "inst/bin/app/login.wav"}
        << "login.wav";
    QTest::newRow("none anywhere") << QStringList{} << QStringList{"work/assets"} << QString();
}

void TestLaunchSound::wavCandidatesInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);

    AppFolder app;
    for (const QString &file : files)
        app.createFile(file);
    for (const QString &folder : folders)
        app.createFolder(folder);
    // The temporary root is not known when the data rows are built, so the placeholder is filled
    // in here. Rows with a relative or empty expectation pass through unchanged.
    expected.replace(QStringLiteral("<root>"), app.root.path());

    fake::Sound sound;
    // Declared after sound and so destroyed before it: the installed service outlives its guard.
    fake::Installed<platform::SoundServices> guard(sound);
    int toolkitBeeps = 0;
    const LaunchSoundResult result = playLaunchSound({}, app.appDir(), [&] { ++toolkitBeeps; });

    // An earlier sound is always stopped first, even with no MP3 to try.
    QCOMPARE(sound.mediaCalls, std::vector<std::wstring>{L"stop"});
    QCOMPARE(toolkitBeeps, 0);
    if (expected.isEmpty()) {
        QCOMPARE(result.choice, LaunchSoundChoice::Beep);
        QVERIFY(sound.played.empty());
        QCOMPARE(sound.beeps, 1);
    } else {
        QCOMPARE(result.choice, LaunchSoundChoice::Wav);
        QCOMPARE(result.file, expected);
        // The WAV reaches the platform spelled exactly as in result.file, with Qt's forward
        // slashes. MP3 paths are converted to native separators first.
        QCOMPARE(sound.played, std::vector<std::wstring>{w(expected)});
        QCOMPARE(sound.beeps, 0);
    }
}

// With no sound file in the fixture both rounds end at the beep. The platform is asked each time,
// and the toolkit callback runs only when the answer is LeftToToolkit.
void TestLaunchSound::toolkitBeepOnlyWhereThePlatformHasNone()
{
    AppFolder app;
    for (auto platformBeep : {platform::BeepResult::Beeped, platform::BeepResult::LeftToToolkit}) {
        fake::Sound sound;
        sound.beepResult = platformBeep;
        fake::Installed<platform::SoundServices> guard(sound);
        int toolkitBeeps = 0;
        playLaunchSound({}, app.appDir(), [&] { ++toolkitBeeps; });
        QCOMPARE(sound.beeps, 1);
        QCOMPARE(toolkitBeeps, platformBeep == platform::BeepResult::LeftToToolkit ? 1 : 0);
    }
}

void TestLaunchSound::mp3CandidatesComeFirst_data()
{
    QTest::addColumn<QStringList>("mp3s");
    QTest::addColumn<QStringList>("expectedOpens");
    QTest::addColumn<QString>("expectedMp3");
    QTest::addColumn<bool>("wavPlayed");
    QTest::addColumn<bool>("mediaPlayer"); // false: the system plays no MP3 at all

    const QStringList all{"music/missing.mp3", "music/broken.mp3", "music/good.mp3"};
    // The missing file is not handed to the player, broken.mp3 is tried and fails, good.mp3
    // starts: two opens for three candidates.
    QTest::newRow("missing and unopenable fall through to the next")
        << all << QStringList{"music/broken.mp3", "music/good.mp3"} << "music/good.mp3" << false << true;
    QTest::newRow("only an unopenable one: the WAV plays")
        << QStringList{"music/broken.mp3"} << QStringList{"music/broken.mp3"} << QString() << true << true;
    QTest::newRow("a folder is never opened")
        << QStringList{"music", "music/missing.mp3"} << QStringList{} << QString() << true << true;
    QTest::newRow("first openable wins") << QStringList{"music/good.mp3", "music/broken.mp3"}
                                         << QStringList{"music/good.mp3"} << "music/good.mp3" << false << true;
    // An unavailable player does not end the list early: both files are offered, both are refused,
    // and the search moves on to the WAV.
    QTest::newRow("no media player here: each is tried, the WAV plays")
        << QStringList{"music/good.mp3", "music/broken.mp3"} << QStringList{"music/good.mp3", "music/broken.mp3"}
        << QString() << true << false;
}

void TestLaunchSound::mp3CandidatesComeFirst()
{
    QFETCH(QStringList, mp3s);
    QFETCH(QStringList, expectedOpens);
    QFETCH(QString, expectedMp3);
    QFETCH(bool, wavPlayed);
    QFETCH(bool, mediaPlayer);

    AppFolder app;
    // Both MP3s get the same bytes. What makes this one broken is the onMedia handler below, which
    // fails it by path.
    app.createFile(QStringLiteral("music/broken.mp3"));
    app.createFile(QStringLiteral("music/good.mp3"));
    // Present for every row, so a failed MP3 list ends at this WAV and the beep is not reached.
    // That is why the call below can pass an empty toolkit callback.
    app.createFile(QStringLiteral("inst/bin/app/assets/login.wav"));
    QStringList absolute;
    for (const QString &mp3 : mp3s)
        absolute << app.path(mp3);

    auto mediaOf = [&](const QString &relative) {
        return L"media " + w(QDir::toNativeSeparators(app.path(relative)));
    };
    fake::Sound sound;
    const std::wstring broken = w(QDir::toNativeSeparators(app.path(QStringLiteral("music/broken.mp3"))));
    sound.onMedia = [&](const std::wstring &path) {
        if (!mediaPlayer)
            return platform::SoundOutcome::NotAvailableHere;
        return path == broken ? platform::SoundOutcome::Failed : platform::SoundOutcome::Started;
    };
    fake::Installed<platform::SoundServices> guard(sound);
    const LaunchSoundResult result = playLaunchSound(absolute, app.appDir(), {});

    std::vector<std::wstring> expected{L"stop"};
    for (const QString &open : expectedOpens)
        expected.push_back(mediaOf(open));
    QCOMPARE(sound.mediaCalls, expected);
    QCOMPARE(sound.played.size(), std::size_t(wavPlayed ? 1 : 0));
    QCOMPARE(sound.beeps, 0);
    if (!expectedMp3.isEmpty()) {
        QCOMPARE(result.choice, LaunchSoundChoice::Mp3);
        // The result keeps the path as the caller gave it, not the native spelling handed to the
        // player.
        QCOMPARE(result.file, app.path(expectedMp3));
    } else {
        QCOMPARE(result.choice, LaunchSoundChoice::Wav);
    }
}

QTEST_MAIN(TestLaunchSound)
#include "tst_launchsound.moc"
