/*
 * Changes the current page of a stack, then fades and slides the new page in. Both animations run
 * in one group that deletes itself at the end. A page may be animated again while still moving, so
 * its resting place is worked out before a new slide begins.
 */
#include "shell/pagetransitions.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedWidget>

namespace {

const char kSlideName[] = "pageSlide";
constexpr int kDurationMs = 220;
constexpr int kSlideDistance = 12;

// Where the page belongs: a slide still running on it has moved it off its
// place, so its end point is the real resting position.
QPoint restingPosition(QWidget *page)
{
    // If a slide from x 112 to 100 is interrupted at 106, pos() would make 106 the new resting
    // place and the page would drift right.
    const auto slides = page->findChildren<QPropertyAnimation *>(QLatin1String(kSlideName));
    for (const QPropertyAnimation *slide : slides) {
        // The search also descends into nested widgets, so the target check skips slides that
        // belong to other pages.
        if (slide->targetObject() == page && slide->state() == QAbstractAnimation::Running)
            return slide->endValue().toPoint();
    }
    return page->pos();
}

} // namespace

PageTransitions::PageTransitions(QObject *parent)
    : QObject(parent)
{
}

PageTransitions::~PageTransitions() = default;

void PageTransitions::switchTo(QStackedWidget *stack, int index)
{
    if (!stack || index < 0 || index >= stack->count())
        return;
    stack->setCurrentIndex(index);
    animateIn(stack->currentWidget());
}

void PageTransitions::animateIn(QWidget *page)
{
    if (!page)
        return;

    const QPoint rest = restingPosition(page);

    auto *effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);

    auto *fade = new QPropertyAnimation(effect, "opacity", page);
    fade->setDuration(kDurationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);

    auto *slide = new QPropertyAnimation(page, "pos", page);
    // restingPosition finds the slide by this name. The group becomes its parent below, but is
    // itself a child of the page, so the search still reaches it.
    slide->setObjectName(QLatin1String(kSlideName));
    slide->setDuration(kDurationMs);
    slide->setStartValue(rest + QPoint(kSlideDistance, 0));
    slide->setEndValue(rest);
    slide->setEasingCurve(QEasingCurve::OutCubic);

    auto *group = new QParallelAnimationGroup(page);
    group->addAnimation(fade);
    group->addAnimation(slide);
    connect(group, &QAbstractAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
