// Installs the build into a temporary prefix and checks what arrived: the
// standard places, icons that are real renderings, and a desktop entry and
// AppStream metadata that name the files next to them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace {

// The build passes the id in as a macro. Desktop entry, metadata and icons are all expected under
// this name.
const QString kAppId = QStringLiteral(VEYRA_APP_ID);
// Used twice, for the list of expected files and for the rendering test, so a new size is covered
// by both.
const QList<int> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

QString iconPath(int size)
{
    // The first arg() fills both %1 places, giving for example 48x48; the second puts in the id.
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
}

// "key=value" lines of the [Desktop Entry] group.
std::map<QString, QString> desktopEntry(const QString &path)
{
    std::map<QString, QString> entry;
    QFile file(path);
    // A file that cannot be opened gives an empty map, which a caller can tell from a real entry.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Any other group header ends the wanted group, so keys of later groups cannot overwrite
        // the ones collected. Lines without a key before the "=" are skipped, and a translated key
        // such as Name[de] stays separate because its brackets belong to the key.
        if (line.startsWith('['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (const qsizetype eq = line.indexOf('='); inGroup && eq > 0)
            entry[line.left(eq)] = line.mid(eq + 1);
    }
    return entry;
}

// Fields stay empty when the file cannot be opened or lacks the element, so the comparisons in the
// test fail instead of reading something stale.
struct Metainfo
{
    QString id;
    QString launchable;
    QString binary;
    QString description;
    QStringList screenshots; // image URLs
    // Counted rather than flagged, so that two defaults are caught as well as none.
    int defaultScreenshots = 0;
};

Metainfo readMetainfo(const QString &path)
{
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    QXmlStreamReader xml(&file);
    // One pass over the start tags. On malformed XML the reader reports its end, so the loop stops
    // with what was found until then. A screenshot tag is only looked at, not read to its end, so
    // the image elements inside it still come by in later rounds. The description has child
    // elements, whose text is gathered and its white space collapsed.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"id")
            info.id = xml.readElementText();
        else if (name == u"launchable")
            info.launchable = xml.readElementText();
        else if (name == u"binary")
            info.binary = xml.readElementText();
        else if (name == u"image")
            info.screenshots << xml.readElementText();
        else if (name == u"screenshot" && xml.attributes().value("type") == u"default")
            ++info.defaultScreenshots;
        else if (name == u"description")
            info.description = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    return info;
}

} // namespace

class TestInstallTree : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them when it fails, so they can rely on a
    // finished installation.
    void initTestCase();
    void installsExactlyTheAppsFiles();
    void iconIsRenderedAtEachSize_data();
    void iconIsRenderedAtEachSize();
    void desktopEntryStartsTheInstalledApp();
    void metainfoDescribesTheInstalledApp();

private:
    QString installed(const QString &relative) const { return prefix.filePath(relative); }

    // Shared by all the tests, which only read from it; the directory is removed together with the
    // test object.
    QTemporaryDir prefix;
};

void TestInstallTree::initTestCase()
{
    QVERIFY(prefix.isValid());
    QProcess install;
    // Puts error output into the same stream, so the failure message below shows what CMake
    // complained about.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VEYRA_CMAKE_COMMAND),
                  {"--install", QStringLiteral(VEYRA_BINARY_DIR), "--prefix", prefix.path()});
    // Also false when the program could not be started, not only after two minutes.
    QVERIFY(install.waitForFinished(120000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

// Compares the whole tree, so a stray file fails the test just like a missing one. Seven fixed
// files and seven icons make 14.
void TestInstallTree::installsExactlyTheAppsFiles()
{
    QStringList expected = {
        "bin/veyra-orvix",
        "share/applications/" + kAppId + ".desktop",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
        "share/man/man1/veyra-orvix.1.gz",
        "share/doc/veyra-orvix/copyright",
        "share/doc/veyra-orvix/changelog.gz",
    };
    for (int size : kIconSizes)
        expected << iconPath(size);

    QStringList found;
    const QDir root(prefix.path());
    // Hidden files are included, since the iterator would otherwise pass over them unnoticed.
    for (QDirIterator it(prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        found << root.relativeFilePath(it.next());
    // The iterator promises no order, so both lists are sorted before they are compared.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
    QVERIFY(QFileInfo(installed("bin/veyra-orvix")).isExecutable());
}

void TestInstallTree::iconIsRenderedAtEachSize_data()
{
    QTest::addColumn<int>("size");
    for (int size : kIconSizes)
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstallTree::iconIsRenderedAtEachSize()
{
    QFETCH(int, size);
    const QImage icon(installed(iconPath(size)));
    // Comes first because a missing or broken file gives a null image, which has no pixels to ask
    // for.
    QVERIFY2(!icon.isNull(), "not a readable PNG");
    QCOMPARE(icon.size(), QSize(size, size));
    // A rounded badge: the corner shows through, the middle is covered, and
    // above the letters lies the blue accent gradient.
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(icon.pixelColor(size / 2, size / 2).alpha(), 255);
    // Halfway across and a quarter down: pixel (8, 4) in the smallest icon, (128, 64) in the
    // largest.
    const QColor fill = icon.pixelColor(size / 2, size / 4);
    QCOMPARE(fill.alpha(), 255);
    // The margin of 40 rules out white and grey, where red and blue are equal.
    QVERIFY2(fill.blue() > fill.red() + 40, qPrintable(fill.name()));
}

void TestInstallTree::desktopEntryStartsTheInstalledApp()
{
    const auto entry = desktopEntry(installed("share/applications/" + kAppId + ".desktop"));
    QVERIFY(!entry.empty());
    // at() throws for a key that is missing, so a missing key cannot pass as an empty value.
    QCOMPARE(entry.at("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.at("Name"), QStringLiteral("Veyra Premium Orvix PC Optimizer"));
    QVERIFY(!entry.at("Comment").isEmpty());
    QCOMPARE(entry.at("Categories"), QStringLiteral("System;Monitor;"));
    QCOMPARE(entry.at("Icon"), kAppId); // themed name: the hicolor files above
    for (const char *key : {"Exec", "TryExec"}) {
        // Keeps the first word only, as the command may be followed by arguments, and looks for
        // that program in the installed bin directory.
        const QString program = entry.at(key).section(' ', 0, 0);
        QVERIFY2(QFileInfo(installed("bin/" + program)).isExecutable(), key);
    }
}

// Follows the links between the installed files: the metadata names the desktop entry, which must
// exist, and the binary it names must match that entry's Exec.
void TestInstallTree::metainfoDescribesTheInstalledApp()
{
    const Metainfo info = readMetainfo(installed("share/metainfo/" + kAppId + ".metainfo.xml"));
    QCOMPARE(info.id, kAppId);
    QCOMPARE(info.launchable, kAppId + ".desktop");
    QVERIFY(QFile::exists(installed("share/applications/" + info.launchable)));
    // Compares the whole Exec value, so arguments added there would make this fail.
    QCOMPARE(info.binary, desktopEntry(installed("share/applications/" + info.launchable)).at("Exec"));
    // The words sit in the description's child elements, so this depends on their text being
    // gathered too.
    QVERIFY(info.description.contains(QStringLiteral("--report")));

    QCOMPARE(info.defaultScreenshots, 1);
    QVERIFY(!info.screenshots.isEmpty());
    for (const QString &image : info.screenshots) {
        const QUrl url(image);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // The published copies are the repository's own pictures.
        const QString name = url.fileName();
        // Only the file name is matched against the local pictures; nothing is fetched from the
        // network.
        QVERIFY2(QFile::exists(QStringLiteral(VEYRA_SCREENSHOTS_DIR "/") + name), qPrintable(image));
    }
}

QTEST_MAIN(TestInstallTree)
#include "tst_installtree.moc"
