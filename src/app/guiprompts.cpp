/*
 * Turns prompt requests into modal Qt message boxes parented to one widget; each box blocks its
 * caller until it is answered, while keyword selection goes out through a callback.
 */
#include "app/guiprompts.h"

#include <QApplication>
#include <QMessageBox>

GuiPrompts::GuiPrompts(QWidget *owner)
    : m_owner(owner)
{
}

void GuiPrompts::message(Icon icon, const QString &title, const QString &text)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case Icon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case Icon::Critical:
        boxIcon = QMessageBox::Critical;
        break;
    case Icon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case Icon::None:
        break;
    }
    QMessageBox box(boxIcon, title, text, QMessageBox::Ok, m_owner);
    box.exec();
}

UserPrompts::Answer GuiPrompts::askYesNoCancel(const QString &title, const QString &text)
{
    const auto button = QMessageBox::question(m_owner, title, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    // Escape or closing the box also lands here, since Qt reports the Cancel button for both.
    return Answer::Cancel;
}

void GuiPrompts::selectKeywords()
{
    // Calling an empty std::function throws std::bad_function_call, so without a handler the
    // request does nothing.
    if (onSelectKeywords)
        onSelectKeywords();
}

void GuiPrompts::beep()
{
    QApplication::beep();
}
