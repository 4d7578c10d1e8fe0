/*
 * Adds each logged line as a plain-text paragraph through a cursor of its own, leaving the user's
 * selection alone and scrolling along only if the view was at its end.
 */
#include "shell/pages/activitylogview.h"

#include "shell/activitylog.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

ActivityLogView::ActivityLogView(ActivityLog *log, QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    if (log)
        connect(log, &ActivityLog::lineAppended, this, &ActivityLogView::appendLine);
}

// QTextEdit::append would guess at markup.
void ActivityLogView::appendLine(const QString &line)
{
    QScrollBar *bar = verticalScrollBar();
    // Read before inserting, because the new paragraph can raise the maximum.
    const bool atBottom = bar->value() >= bar->maximum();
    QTextDocument *text = document();
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!text->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    cursor.endEditBlock();
    if (atBottom)
        bar->setValue(bar->maximum());
}
