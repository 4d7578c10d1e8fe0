#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Answers the next question box that becomes modal, so End Task can be driven
// without a person at the keyboard.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer)
        : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_timer.stop();
            asked = true;
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            if (QAbstractButton *button = box->button(m_answer))
                button->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    bool asked = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
