#pragma once

// Shared by the window's and the pages' tests: a window whose questions the
// test answers, a look at the toasts on the desktop, stand-in command-line
// tools, look-ups that can never leave the machine, and finding widgets.

#include "platform/startup.h"
#include "shell/live_info.h"
#include "shell/mainwindow.h"
#include "toast/desktop_toast.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFutureWatcher>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>

#include <vector>

namespace testkit {

class AnsweringWindow : public MainWindow
{
public:
    bool answer = true;
    QStringList questions; // "title|text"

protected:
    bool askQuestion(const QString &title, const QString &text) override
    {
        questions << title + QLatin1Char('|') + text;
        return answer;
    }
};

struct ToastView
{
    DesktopToast *toast = nullptr;
    QString title;
    QString text;
    QString state;

    QString summary() const { return title + QStringLiteral(" | ") + text + QStringLiteral(" | ") + state; }
};

inline QString labelText(const QWidget *toast, const char *name)
{
    const auto *label = toast->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// Toasts on screen now (hidden ones are on their way out).
inline QList<ToastView> shownToasts()
{
    QList<ToastView> views;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *toast = qobject_cast<DesktopToast *>(widget);
        if (!toast || !toast->isVisible())
            continue;
        views.append({toast, labelText(toast, "toastTitle"), labelText(toast, "toastText"),
                      labelText(toast, "toastState")});
    }
    return views;
}

inline QStringList toastSummaries()
{
    QStringList summaries;
    for (const ToastView &view : shownToasts())
        summaries << view.summary();
    summaries.sort();
    return summaries;
}

inline DesktopToast *toastTitled(const QString &title)
{
    for (const ToastView &view : shownToasts())
        if (view.title == title)
            return view.toast;
    return nullptr;
}

// The first widget of the class below root that shows the text.
template <class T>
T *withText(QWidget *root, const QString &text)
{
    const auto all = root->findChildren<T *>();
    for (T *widget : all)
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// The titles of the cards below root, in the order they were made.
inline QStringList cardTitles(QWidget *root)
{
    QStringList titles;
    for (const QLabel *title : root->findChildren<QLabel *>(QStringLiteral("cardTitle")))
        titles << title->text();
    return titles;
}

// What the fake start-up reader hands the Startup page, in its order.
inline const std::vector<platform::StartupEntry> &startupFixture()
{
    static const std::vector<platform::StartupEntry> entries = {
        {"Discord", ""},
        {"OneDrive", "Microsoft Corporation"},
        {"Security Notification", "Microsoft Corporation"},
        {"Steam Client Bootstrapper", "Highland Games Ltd."},
        {"Updater", ""},
    };
    return entries;
}

// The Settings sliders, told apart by their ranges.
inline QSlider *sliderWithRange(QWidget *root, int minimum, int maximum)
{
    const auto sliders = root->findChildren<QSlider *>();
    for (QSlider *slider : sliders)
        if (slider->minimum() == minimum && slider->maximum() == maximum)
            return slider;
    return nullptr;
}

inline void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits until the window's background work (what the buttons can do here)
// has come back, so a test changes the environment or the fakes only while
// nothing else reads them.
inline bool settle(QObject &window)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        flushDeletions();
        if (window.findChildren<QFutureWatcherBase *>().isEmpty())
            return true;
        if (clock.hasExpired(10000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Log messages without their time stamps.
inline QStringList logMessages(const QTextEdit *view)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList messages;
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    for (QString line : lines)
        messages << line.remove(stamp);
    return messages;
}

// Look-ups started by any window go to a closed loopback port, never out.
inline void keepLookupsOffline()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LiveLookupSettings &settings = liveLookupSettings();
    settings.geolocationBase = QStringLiteral("http://127.0.0.1:1");
    settings.weatherBase = QStringLiteral("http://127.0.0.1:1");
}

// Shell scripts standing in for ipconfig, netsh or powershell, first on PATH
// for the lifetime of the object.
class StandInTools
{
public:
    StandInTools() : m_oldPath(qgetenv("PATH")) {}
    ~StandInTools() { qputenv("PATH", m_oldPath); }
    StandInTools(const StandInTools &) = delete;
    StandInTools &operator=(const StandInTools &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    bool add(const QString &name, const QByteArray &body)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void putFirstOnPath() { qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath); }
    // Only the stand-ins can be found; a tool not added is missing.
    void makeOnlyOnPath() { qputenv("PATH", QFile::encodeName(m_dir.path())); }

    QStringList linesOf(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace testkit
