/*
 * Keeps one process-wide list of class names and roles, filled by SetAccessibleRole and read by a
 * factory that Qt calls when it needs an object's accessible interface.
 */
#include "ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QString, QAccessible::Role>>& Roles() {
    static std::vector<std::pair<QString, QAccessible::Role>> roles;
    return roles;
}

// Qt asks with each class name from the most derived up, so only the named class matches.
QAccessibleInterface* RoleFactory(const QString& className, QObject* object) {
    // Qt also asks about objects that are not widgets, for which the cast below would be invalid.
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    for (const auto& [name, role] : Roles()) {
        if (name == className) {
            return new QAccessibleWidget(static_cast<QWidget*>(object), role);
        }
    }
    return nullptr;
}

}  // namespace

void SetAccessibleRole(const char* className, QAccessible::Role role) {
    auto& roles = Roles();
    if (roles.empty()) {
        // Entries are never removed, so only the first call gets here.
        QAccessible::installFactory(RoleFactory);
    }
    const QString name = QString::fromLatin1(className);
    for (auto& entry : roles) {
        if (entry.first == name) {
            // Replaced in place: RoleFactory stops at the first match, so an appended duplicate
            // would have no effect.
            entry.second = role;
            return;
        }
    }
    roles.emplace_back(name, role);
}
