// SPDX-License-Identifier: MIT
#include "AccessibilityShield.h"

#include "AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ShieldAccessible final : public QAccessibleWidget {
public:
    explicit ShieldAccessible(AccessibilityShield* shield) : QAccessibleWidget(shield, QAccessible::Grouping) {}

    int childCount() const override { return shield()->isShielded() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return shield()->isShielded() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return shield()->isShielded() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (shield()->isShielded())
            state.invisible = true;
        return state;
    }

private:
    AccessibilityShield* shield() const { return static_cast<AccessibilityShield*>(widget()); }
};

QAccessibleInterface* shieldFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("AccessibilityShield") && object && object->isWidgetType())
        return new ShieldAccessible(static_cast<AccessibilityShield*>(object));
    return nullptr;
}

} // namespace

AccessibilityShield::AccessibilityShield(QWidget* parent) : QWidget(parent)
{
    installAccessibleFactoryOnce<shieldFactory>();
}

void AccessibilityShield::setShielded(bool shielded)
{
    if (shielded_ == shielded)
        return;
    shielded_ = shielded;
    QAccessibleEvent event(this, shielded ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}
