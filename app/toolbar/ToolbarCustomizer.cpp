// The toolbar customisation dialog.
#include "app/toolbar/ToolbarCustomizer.h"

#include "app/settings/AppStorageObserver.h"
#include "app/toolbar/ToolbarArrangement.h"
#include "app/toolbar/ToolbarIcons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orbelle::app {

namespace {

// The guarded pointer turns null when the dialog is deleted on closing, so the next open() makes a
// new one instead of using a dead one.
QPointer<ToolbarCustomizer>& openDialog() {
    static QPointer<ToolbarCustomizer> dialog;
    return dialog;
}

}  // namespace

ToolbarCustomizer::ToolbarCustomizer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("toolbarCustomizer"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("toolbarItems"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setIconSize(QSize(22, 22));

    up_ = new QPushButton(QStringLiteral("Move Up"), this);
    down_ = new QPushButton(QStringLiteral("Move Down"), this);
    restore_ = new QPushButton(QStringLiteral("Restore Defaults"), this);
    auto* side = new QVBoxLayout;
    side->addWidget(up_);
    side->addWidget(down_);
    side->addStretch(1);
    side->addWidget(restore_);
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(up_, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { move(+1); });
    // Only the setting changes here; the list follows through the observer's callback.
    connect(restore_, &QPushButton::clicked, this, [] { restoreDefaultArrangement(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(list_, &QListWidget::itemChanged, this, [this] { store(); });

    // The signals are connected already, so filling the list relies on load() blocking them;
    // otherwise opening the dialog could write the setting.
    load(storedArrangement());
    // Changes made elsewhere (another window's context menu, Restore Defaults) show
    // here; the dialog's own writes already match what it shows.
    observer_ = std::make_unique<AppStorageObserver>(kMainToolbarKey, [this](const QVariant&, const QVariant&) {
        // Hidden rows take no part in the comparison. A hidden row the user has moved therefore
        // keeps its place until the shown items really differ, since load() puts hidden rows back
        // in default order.
        const QStringList stored = storedArrangement();
        if (stored != arrangement())
            load(stored);
    });
    observer_->registerWithStore();
}

// Defined here because the header only forward-declares AppStorageObserver, and the unique_ptr
// needs the complete type to delete it.
ToolbarCustomizer::~ToolbarCustomizer() = default;

// `parent` counts only when a dialog is made; one that is already open keeps its first parent and
// is just brought forward.
ToolbarCustomizer* ToolbarCustomizer::open(QWidget* parent) {
    QPointer<ToolbarCustomizer>& dialog = openDialog();
    if (!dialog) {
        dialog = new ToolbarCustomizer(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void ToolbarCustomizer::load(const QStringList& arrangement) {
    // Each row added and each check state set would otherwise reach store() through itemChanged
    // and save a half-filled list.
    const QSignalBlocker block(list_);
    // Remembered by identifier, because clear() deletes the items and the row may land elsewhere.
    const QString current = list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toString() : QString();
    list_->clear();
    // Items without a symbol keep their names in line with the others.
    QPixmap empty(list_->iconSize());
    empty.fill(Qt::transparent);
    const QIcon blank(empty);
    // With a default order of A, B, C and an arrangement of C, A, the rows become C, A, B, with B
    // unchecked.
    QStringList order = arrangement;
    for (const QString& id : defaultArrangement())
        if (!order.contains(id))
            order << id;
    for (const QString& id : order) {
        const ToolbarItem* entry = toolbarItem(id);
        if (!entry)
            continue;
        auto* row = new QListWidgetItem(QString::fromUtf8(entry->name), list_);
        row->setIcon(*entry->symbol ? toolbarIcon(entry->symbol) : blank);
        row->setData(Qt::UserRole, id);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(arrangement.contains(id) ? Qt::Checked : Qt::Unchecked);
        if (id == current)
            list_->setCurrentItem(row);
    }
    // Every item in sight at once.
    list_->setMinimumHeight(list_->sizeHintForRow(0) * list_->count() + 2 * list_->frameWidth() + 4);
    // Called by hand because the blocker also silences currentRowChanged.
    updateButtons();
}

QStringList ToolbarCustomizer::arrangement() const {
    QStringList ids;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            ids << list_->item(i)->data(Qt::UserRole).toString();
    return ids;
}

void ToolbarCustomizer::move(int by) {
    const int from = list_->currentRow();
    const int to = from + by;
    // `from` needs its own test: with no current row it is -1, and moving down would give `to` =
    // 0, which looks valid.
    if (from < 0 || to < 0 || to >= list_->count())
        return;
    {
        const QSignalBlocker block(list_);
        // takeItem() hands the item over without deleting it, and insertItem() gives it back to
        // the list. `to` needs no correction for the gap: row 2 of five moved down is inserted at
        // 3 among the remaining four and ends up in row 3.
        QListWidgetItem* row = list_->takeItem(from);
        list_->insertItem(to, row);
        list_->setCurrentRow(to);
    }
    updateButtons();
    store();
}

void ToolbarCustomizer::store() {
    const QStringList ids = arrangement();
    // Moving a hidden row leaves the checked identifiers as they were, so nothing is written then.
    if (ids != storedArrangement())
        storeArrangement(ids);
}

void ToolbarCustomizer::updateButtons() {
    const int row = list_->currentRow();
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < list_->count());
}

}  // namespace orbelle::app
