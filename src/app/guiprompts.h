/*
 * Implements the prompt interface with Qt widgets, leaving keyword selection to a handler set from
 * outside.
 */
#pragma once

#include "search/userprompts.h"

#include <functional>

class QWidget;

// Message boxes owned by the main window.
class GuiPrompts : public UserPrompts
{
public:
    explicit GuiPrompts(QWidget *owner);
    void message(Icon icon, const QString &title, const QString &text) override;
    Answer askYesNoCancel(const QString &title, const QString &text) override;
    void selectKeywords() override;
    void beep() override;

    std::function<void()> onSelectKeywords;

private:
    // Parent of both kinds of box; not deleted here.
    QWidget *m_owner;
};
