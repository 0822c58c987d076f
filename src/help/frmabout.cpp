/*
 * Builds the About dialog in its constructor and answers its two actions, the address label and
 * the system-information button. The address is a plain label drawn as a link; its clicks reach
 * the dialog through an event filter, which opens the page given by FeaturedLinks and not the
 * displayed text. The button searches the PATH for a known tool and starts it as a separate
 * process, falling back to a message through the prompts passed in.
 */
#include "help/frmabout.h"

#include "gui/linkopener.h"
#include "search/userprompts.h"
#include "web/featuredlinks.h"

#include "cartolan_config.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const char kCaption[] = "About Cartolan";
const char kTitle[] = "Brimvex Cartolan";
const char kVersionPrefix[] = "Version ";
const char kDescription[] = "Copyright (C) Brimvex Software. All rights reserved.";
const char kVisitUs[] = "Visit us online at:";
const char kDisplayedAddress[] = "www.brimvex.com";
const char kDisclaimer[] =
    "Warning: this computer program is protected by copyright law and international treaties. "
    "Unauthorized reproduction or distribution of this program, or any portion of it, may "
    "result in severe civil and criminal penalties, and will be prosecuted to the maximum "
    "extent possible under the law.";
const char kOk[] = "OK";
const char kSysInfo[] = "&System Info...";

// The desktop keeps no record of a system-information tool, so the known ones are looked
// for on the PATH, the most complete first.
const char *const kSystemInfoTools[] = {"kinfocenter", "hardinfo2", "hardinfo"};
const char kProgramTitle[] = "Cartolan";
const char kSysInfoUnavailable[] = "System Information Is Unavailable At This Time";

// Link colour of the classic dialogs.
const QColor kDarkBlue(0, 0, 128);

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QLabel *wrappingLabel(const char *caption, QWidget *parent)
{
    auto *label = new QLabel(text(caption), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// CustomizeWindowHint drops the default title bar controls, so just the title and the close button
// named here are asked for.
frmAbout::frmAbout(UserPrompts *prompts, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_prompts(prompts)
{
    // The pointer is kept but not owned, and StartSysInfo uses it without a null test: it must
    // outlive the dialog.
    Q_ASSERT(m_prompts);
    setWindowTitle(text(kCaption));
    // An empty icon would fall back to the program's; a clear one shows nothing.
    QPixmap noIcon(16, 16);
    // A new pixmap's contents are undefined until it is filled.
    noIcon.fill(Qt::transparent);
    setWindowIcon(QIcon(noIcon));

    picIcon = new QLabel(this);
    picIcon->setPixmap(QPixmap(QStringLiteral(":/cartolan.png")));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picIcon->setAccessibleName(text(kTitle));

    lblTitle = new QLabel(text(kTitle), this);
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    // Scaled from the label's own font: 10 points become 15.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);
    lblVersion = new QLabel(versionLine(), this);
    lblDescription = wrappingLabel(kDescription, this);

    auto *visitUs = new QLabel(text(kVisitUs), this);
    lblURL = new QLabel(text(kDisplayedAddress), this);
    QFont linkFont = lblURL->font();
    linkFont.setUnderline(true);
    lblURL->setFont(linkFont);
    QPalette linkPalette = lblURL->palette();
    linkPalette.setColor(QPalette::WindowText, kDarkBlue);
    lblURL->setPalette(linkPalette);
    lblURL->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    lblURL->installEventFilter(this);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    lblDisclaimer = wrappingLabel(kDisclaimer, this);

    cmdOK = new QPushButton(text(kOk), this);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(text(kSysInfo), this);
    // Enter always means OK, wherever the focus is; Escape closes through the dialog itself.
    cmdSysInfo->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    auto *address = new QHBoxLayout;
    address->addWidget(visitUs);
    address->addWidget(lblURL);
    address->addStretch();

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addSpacing(6);
    texts->addWidget(lblDescription);
    texts->addSpacing(6);
    texts->addLayout(address);

    auto *top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addSpacing(12);
    bottom->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addLayout(bottom);
    // Holds the dialog at its layout's size hint, so the user cannot resize it; the widths of 300
    // below settle where the wrapped texts break.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    lblDisclaimer->setFixedWidth(300);
    lblDescription->setMinimumWidth(300);

    cmdOK->setFocus();
}

QString frmAbout::versionLine()
{
    // Major 2, minor 0 and patch 1 give "Version 2.0.1".
    const QStringList numbers = {QString::number(CARTOLAN_VERSION_MAJOR),
                                 QString::number(CARTOLAN_VERSION_MINOR),
                                 QString::number(CARTOLAN_VERSION_PATCH)};
    return text(kVersionPrefix) + numbers.join(QLatin1Char('.'));
}

void frmAbout::StartSysInfo()
{
    // The array's order decides: with both hardinfo and hardinfo2 installed but no kinfocenter,
    // hardinfo2 is started. A tool that is not found gives an empty path and the search moves on.
    for (const char *tool : kSystemInfoTools) {
        const QString program = QStandardPaths::findExecutable(text(tool));
        if (program.isEmpty())
            continue;
        // Detached, so the tool keeps running after the dialog or the program closes; true means
        // that it started.
        if (QProcess::startDetached(program, {}))
            return;
        // The tool that is there failed to start; the others are not tried in its place.
        break;
    }
    // Reached in two ways: no tool was found, or the one found did not start.
    m_prompts->message(UserPrompts::Icon::None, text(kProgramTitle), text(kSysInfoUnavailable));
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, since other kinds of event pass through here too and are
    // not QMouseEvent objects.
    if (watched == lblURL && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The result is not used: a link that fails to open shows no message, and the release
        // counts as handled either way.
        openWebLink(FeaturedLinks::makerHomePage());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
