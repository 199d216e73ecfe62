#include "window/WindowAccessibility.h"

#include "window/DBImage.h"
#include "window/Panel.h"

#include <QAccessibleWidget>

namespace {

class PanelAccessible : public QAccessibleWidget
{
public:
    explicit PanelAccessible(Panel* panel) : QAccessibleWidget(panel) {}

    QAccessible::Role role() const override
    {
        const bool holdsControls = !widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
        return holdsControls ? QAccessible::Pane : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* panel = static_cast<const Panel*>(widget());
        if ((t == QAccessible::Name || t == QAccessible::Value) && panel->accessibleName().isEmpty())
            return panel->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* windowControls(const QString& className, QObject* object)
{
    if (className == QLatin1String("Panel"))
        return new PanelAccessible(static_cast<Panel*>(object));
    if (className == QLatin1String("DBImage"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void WindowAccessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowControls);
        return true;
    }();
    (void)installed;
}
