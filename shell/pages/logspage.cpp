#include "shell/pages/logspage.h"

#include "effects/glasscard.h"
#include "shell/activitylog.h"
#include "shell/pages/activitylogview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// A target that exists and is no regular file, itself or where its links
// lead (a device node, a folder, a pipe), would be replaced by the new file.
bool mayReplace(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isFile();
}

} // namespace

LogsPage::LogsPage(ActivityLog *log, QWidget *parent) : ShellPage(parent), m_log(log)
{
    GlassCard *card = createGlassCard(this, QStringLiteral("Logs / History"));
    m_view = new ActivityLogView(log, card);
    cardLayout(card)->addWidget(m_view, 1);
    auto *exportButton = new QPushButton(QStringLiteral("Export Logs"), card);
    cardLayout(card)->addWidget(exportButton);

    pageLayout()->addWidget(card, 1);

    connect(exportButton, &QPushButton::clicked, this, &LogsPage::exportLogs);
}

QString LogsPage::exportFileName()
{
    return QFileDialog::getSaveFileName(window(), QStringLiteral("Export Logs"),
                                        QStringLiteral("VeyraOptimizerLogs.txt"),
                                        QStringLiteral("Text Files (*.txt)"));
}

std::unique_ptr<QSaveFile> LogsPage::createExportFile(const QString &path)
{
    return std::make_unique<QSaveFile>(path);
}

void LogsPage::exportLogs()
{
    const QString path = exportFileName();
    if (path.isEmpty())
        return;
    if (!writeLogFile(path)) {
        m_log->append(QStringLiteral("Failed to export logs."));
        return;
    }
    m_log->append(QStringLiteral("Logs exported: ") + path);
}

// The target is replaced only by a complete new file: a failed open, write or
// commit leaves whatever was there before.
bool LogsPage::writeLogFile(const QString &path)
{
    if (!mayReplace(path))
        return false;
    std::unique_ptr<QSaveFile> file = createExportFile(path);
    if (!file || !file->open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(file.get());
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(false);
    out << m_view->toPlainText();
    out.flush();
    if (out.status() != QTextStream::Ok)
        return false;
    // Once more, for a target that changed while the lines were written.
    if (!mayReplace(path)) {
        file->cancelWriting();
        return false;
    }
    return file->commit();
}
