#include "results/gui/frmfind.h"

#include "gui/commandwindow.h"
#include "results/resultfind.h"
#include "search/userprompts.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

const QString frmFind::kCaption = QStringLiteral("Find in Result List");

namespace {

const QString kNotFoundTitle = QStringLiteral("Find in Results");
const QString kNotFoundBefore = QStringLiteral("Unable to find ");
const QString kNotFoundAfter = QStringLiteral(" in results list");

} // namespace

frmFind::frmFind(CommandWindow *owner)
    : QDialog(owner->widget(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_owner(owner)
{
    setWindowTitle(kCaption);
    // An empty icon would fall back to the application's; a clear one shows nothing.
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    setWindowIcon(QIcon(clear));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    lblFind = new QLabel(QStringLiteral("Find what:"), this);
    txtFind = new QLineEdit(this);
    txtFind->setMinimumWidth(220);
    lblFind->setBuddy(txtFind);
    cmdFind = new QPushButton(QStringLiteral("&Find"), this);
    cmdFind->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    layout->addWidget(lblFind, 0, 0);
    layout->addWidget(txtFind, 0, 1);
    layout->addWidget(cmdFind, 0, 2);
    layout->addWidget(cmdCancel, 1, 2);
    layout->setRowStretch(2, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdFind, &QPushButton::clicked, this, &frmFind::findClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

void frmFind::findClicked()
{
    const QString typed = txtFind->text();
    emit findRequested(typed);
    const int row = FindInResults(*m_owner->results(), typed);
    if (row < 0) {
        m_owner->prompts()->message(UserPrompts::Icon::Warning, kNotFoundTitle,
                                    kNotFoundBefore + QLatin1Char('"') + typed + QLatin1Char('"') + kNotFoundAfter);
        return;
    }
    // Selecting the row also scrolls it into view.
    m_owner->selectRow(row);
    // Hidden, not closed: closing would destroy the dialog and its text with it.
    hide();
    m_owner->widget()->activateWindow();
    m_owner->resultView()->setFocus();
}

void frmFind::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog; here it does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmFind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    selectSearchText();
}

void frmFind::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Coming back to the dialog (after the not-found message too) lets typing replace the text.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        selectSearchText();
}

void frmFind::selectSearchText()
{
    txtFind->setFocus();
    txtFind->selectAll();
}
