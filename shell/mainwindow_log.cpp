// The activity log (the same lines in the Cleaner and Logs views) and its export.

#include "shell/mainwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QStringConverter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QTime>

namespace {

// QTextEdit::append would guess at markup; a line is always inserted as text.
// Follows the end like append does when the view is scrolled to the bottom.
void appendPlainParagraph(QTextEdit *view, const QString &line)
{
    QScrollBar *bar = view->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextDocument *document = view->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    cursor.endEditBlock();
    if (atBottom)
        bar->setValue(bar->maximum());
}

// A target that exists and is no regular file, itself or where its links
// lead (a device node, a folder, a pipe), would be replaced by the new file.
bool mayReplace(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isFile();
}

} // namespace

void MainWindow::log(const QString &message)
{
    const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                         + QStringLiteral("] ") + message;
    if (activityLogView)
        appendPlainParagraph(activityLogView, line);
    if (logsPageView)
        appendPlainParagraph(logsPageView, line);
}

QString MainWindow::exportFileName()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Export Logs"),
                                        QStringLiteral("VeyraOptimizerLogs.txt"),
                                        QStringLiteral("Text Files (*.txt)"));
}

std::unique_ptr<QSaveFile> MainWindow::createExportFile(const QString &path)
{
    return std::make_unique<QSaveFile>(path);
}

void MainWindow::exportLogs()
{
    const QString path = exportFileName();
    if (path.isEmpty())
        return;
    if (!writeLogFile(path)) {
        log(QStringLiteral("Failed to export logs."));
        return;
    }
    log(QStringLiteral("Logs exported: ") + path);
}

// The target is replaced only by a complete new file: a failed open, write or
// commit leaves whatever was there before.
bool MainWindow::writeLogFile(const QString &path)
{
    if (!mayReplace(path))
        return false;
    std::unique_ptr<QSaveFile> file = createExportFile(path);
    if (!file || !file->open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (logsPageView) {
        QTextStream out(file.get());
        out.setEncoding(QStringConverter::Utf8);
        out.setGenerateByteOrderMark(false);
        out << logsPageView->toPlainText();
        out.flush();
        if (out.status() != QTextStream::Ok)
            return false;
    }
    // Once more, for a target that changed while the lines were written.
    if (!mayReplace(path)) {
        file->cancelWriting();
        return false;
    }
    return file->commit();
}
