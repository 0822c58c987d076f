#pragma once

#include <QString>

// What the core asks of whoever shows messages to the user: the window shows message
// boxes, cartolan-search writes to standard error, tests record the calls.
class UserPrompts
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Yes, No, Cancel };

    virtual ~UserPrompts() = default;
    virtual void message(Icon icon, const QString &title, const QString &text) = 0;
    virtual Answer askYesNoCancel(const QString &title, const QString &text) = 0;
    // The keyword check asks the front end to select the whole keyword text and focus it.
    virtual void selectKeywords() {}
    // The system beep, for commands refused during a search.
    virtual void beep() {}
};
