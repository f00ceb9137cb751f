/*
 * Reads the '&' marks in a window's captions and moves or drops them until no two keyed captions
 * of one scope share a letter. scopesOf gathers the captions as pairs of get and set functions, so
 * listing the keys and changing them go over the same controls. resolve then treats each scope
 * alone: the best placed captions keep their keys first, and the rest take what is left. The pairs
 * hold plain pointers to live widgets, so a list of scopes must be used at once and not outlive
 * them.
 */
#include "texts/ui/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabBar>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace texts {
namespace {

// Where the access key of a caption stands (the index of its character), or -1.
qsizetype keyPosition(const QString& caption)
{
    // The bound leaves out a lone '&' at the very end, which marks nothing. In "A && &B" the pair
    // at 2 and 3 is stepped over as a whole, and the result is 6, the B.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// Looks back past any '&' to the character before it: in "Save &As" the A at 6 is preceded by the
// mark and then a blank, so it starts a word. Position 0 counts as a start too.
bool startsWord(const QString& caption, qsizetype at)
{
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&'))
            continue;
        return !c.isLetterOrNumber();
    }
    return true;
}

// One caption of a scope and how to read and change it.
struct Caption {
    QString owner;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    bool enabled = true;
};

// Captions that compete for the same keys. The same letter in two scopes is no clash.
struct Scope {
    QString name;
    QList<Caption> captions;
};

// Whether w belongs to window itself: not to one of its windows of their own, nor to a child
// window of its work area, nor to a menu, a toolbar or a tab bar's own buttons.
bool ownedBy(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
        if (p->isWindow() || qobject_cast<const QMdiSubWindow*>(p) ||
            qobject_cast<const QMenu*>(p) || qobject_cast<const QToolBar*>(p))
            return false;
        // The tab bar itself passes, since its tabs carry captions; only the widgets inside it are
        // left out.
        if (p != w && qobject_cast<const QTabBar*>(p))
            return false;
    }
    return true;
}

// The window's own scope comes first, even when it is empty, and one scope for each menu follows.
QList<Scope> scopesOf(QWidget* window)
{
    QList<Scope> scopes;
    Scope own{window->objectName(), {}};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether w would show if the window did, so this also works before the
        // window is first shown.
        if (!ownedBy(w, window) || !w->isVisibleTo(window))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            own.captions.append({b->objectName(), [b] { return b->text(); },
                                 [b](const QString& t) { b->setText(t); }, b->isEnabled()});
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
            // A label's key moves the focus to its buddy, so a label without one has no working
            // key, and the buddy decides whether the key counts as enabled.
            own.captions.append({l->objectName(), [l] { return l->text(); },
                                 [l](const QString& t) { l->setText(t); },
                                 l->buddy()->isEnabled()});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            own.captions.append({g->objectName(), [g] { return g->title(); },
                                 [g](const QString& t) { g->setTitle(t); }, g->isEnabled()});
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // The functions keep the tab's index, so tabs must not be added, removed or moved
            // while the scopes are in use.
            for (int i = 0; i < tabs->count(); ++i)
                own.captions.append({tabs->objectName() + QStringLiteral(" tab %1").arg(i),
                                     [tabs, i] { return tabs->tabText(i); },
                                     [tabs, i](const QString& t) { tabs->setTabText(i, t); },
                                     tabs->isTabEnabled(i)});
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            // The titles join the window's own scope because their keys are pressed with Alt just
            // like those of the controls.
            for (QAction* a : bar->actions())
                if (a->isVisible() && !a->isSeparator())
                    own.captions.append({a->menu() ? a->menu()->objectName() : a->objectName(),
                                         [a] { return a->text(); },
                                         [a](const QString& t) { a->setText(t); }, a->isEnabled()});
        }
    }
    scopes.append(own);
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        bool inChild = false;
        // A menu is a window by Qt's reckoning, so the menus above a submenu must not count as
        // windows of their own, or every submenu would be dropped.
        for (QWidget* p = menu->parentWidget(); p && p != window; p = p->parentWidget())
            inChild = inChild || qobject_cast<QMdiSubWindow*>(p) ||
                      (p->isWindow() && !qobject_cast<QMenu*>(p));
        if (inChild)
            continue;
        Scope items{menu->objectName(), {}};
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                items.captions.append({a->objectName(), [a] { return a->text(); },
                                       [a](const QString& t) { a->setText(t); }, a->isEnabled()});
        scopes.append(items);
    }
    return scopes;
}

// How well a key sits in its caption: at its start, at a word's start, inside a word; a control
// that is off (a menu the window never enables) gives way to one that works.
int standing(const Caption& c)
{
    // The lowest number wins: "&File" gives 0, "Save &As" 1 and "E&xit" 2. Being disabled adds 3,
    // so even a disabled "&File" yields to an enabled "E&xit". Callers pass only captions that
    // have a key.
    const QString caption = c.get();
    const qsizetype at = keyPosition(caption);
    const int place = at <= 1 ? 0 : startsWord(caption, at) ? 1 : 2;
    return c.enabled ? place : place + 3;
}

// Here at is an index into caption with its old mark still in place. For "E&xit" and 3 (the i),
// taking the mark out shifts the i to 2, which gives "Ex&it".
QString withKeyAt(const QString& caption, qsizetype at)
{
    QString plain = caption;
    const qsizetype old = keyPosition(caption);
    if (old > 0) {
        plain.remove(old - 1, 1);
        if (at >= old)
            --at;
    }
    plain.insert(at, QLatin1Char('&'));
    return plain;
}

// With "&Save", "&Send" and "S&ort", Save keeps s and Sort keeps o; Send then finds S taken and
// becomes "S&end". Captions without a key are left as they are.
void resolve(Scope& scope)
{
    QList<int> order;
    for (int i = 0; i < scope.captions.size(); ++i)
        if (keyPosition(scope.captions[i].get()) > 0)
            order.append(i);
    // The sort is stable, so of two equally placed captions the one gathered first keeps the key.
    std::stable_sort(order.begin(), order.end(), [&scope](int a, int b) {
        return standing(scope.captions[a]) < standing(scope.captions[b]);
    });
    QSet<QChar> used;
    QList<int> moving;
    // All keys that stay are collected before any caption moves; otherwise a moved one could take
    // a letter that a later caption holds.
    for (int i : order) {
        const QChar key = accessKey(scope.captions[i].get());
        if (used.contains(key))
            moving.append(i);
        else
            used.insert(key);
    }
    // Back to the order of gathering, so free letters are handed out in that order and not by
    // standing.
    std::sort(moving.begin(), moving.end());
    for (int i : moving) {
        const QString caption = scope.captions[i].get();
        const qsizetype old = keyPosition(caption);
        QString plain = caption;
        plain.remove(old - 1, 1);
        // The first letters of its words first, then any other of its characters.
        qsizetype chosen = -1;
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (qsizetype at = 0; at < plain.size() && chosen < 0; ++at) {
                const QChar c = plain.at(at);
                if (c == QLatin1Char('&')) {
                    ++at; // "&&"
                    continue;
                }
                if (!c.isLetterOrNumber() || used.contains(c.toLower()) ||
                    (pass == 0 && !startsWord(plain, at)))
                    continue;
                chosen = at;
            }
        }
        if (chosen < 0) {
            scope.captions[i].set(plain);
            continue;
        }
        // Taken at once, so that the next caption to move cannot choose it as well.
        used.insert(plain.at(chosen).toLower());
        scope.captions[i].set(withKeyAt(plain, chosen));
    }
}

} // namespace

QChar accessKey(const QString& caption)
{
    const qsizetype at = keyPosition(caption);
    return at > 0 ? caption.at(at).toLower() : QChar();
}

QList<AccessKeyScope> accessKeyScopes(QWidget* window)
{
    QList<AccessKeyScope> out;
    // The result holds copies of the texts as they are now; later changes to the window do not
    // reach it.
    for (const Scope& s : scopesOf(window)) {
        AccessKeyScope scope{s.name, {}, {}};
        for (const Caption& c : s.captions) {
            scope.captions.append(c.get());
            scope.owners.append(c.owner);
        }
        out.append(scope);
    }
    return out;
}

// A scope whose keys already differ has no caption set again.
void uniqueAccessKeys(QWidget* window)
{
    QList<Scope> scopes = scopesOf(window);
    for (Scope& s : scopes)
        resolve(s);
}

} // namespace texts
