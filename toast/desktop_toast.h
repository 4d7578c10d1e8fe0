#pragma once

#include <QWidget>

class QLabel;
class QPoint;
class QPushButton;
class QString;

// One notification popup: a frameless, always-on-top tool window that never
// takes the focus. Where it sits, when it leaves and who deletes it are the
// manager's business; the toast only asks to be closed.
class DesktopToast : public QWidget
{
    Q_OBJECT

public:
    explicit DesktopToast(QWidget *parent = nullptr);

    void setPayload(const QString &title, const QString &text, const QString &state, bool success);
    void animateShow(const QPoint &from, const QPoint &to);
    void animateHide();

    QString title() const;

signals:
    // Emitted on "x" and at the end of the fade-out, so possibly twice.
    void closeRequested(DesktopToast *self);

protected:
    // The panel and its rounded corners come from the style sheet.
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *iconLabel = nullptr;
    QLabel *headingLabel = nullptr;
    QLabel *bodyLabel = nullptr;
    QLabel *stateLabel = nullptr;
    QPushButton *closeButton = nullptr;
};
