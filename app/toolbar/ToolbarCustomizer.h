// The "Customize Toolbar..." dialog: the main toolbar's eleven items in a list,
// each with a check box (shown or hidden), moved up and down with two buttons, and
// "Restore Defaults". Every change is stored at once, so every window follows.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QListWidget;
class QPushButton;

namespace orbelle::app {

class AppStorageObserver;

class ToolbarCustomizer : public QDialog {
    Q_OBJECT
public:
    explicit ToolbarCustomizer(QWidget* parent = nullptr);
    ~ToolbarCustomizer() override;

    // Shows the application's one customisation dialog over `parent`, making it
    // when there is none, and returns it.
    static ToolbarCustomizer* open(QWidget* parent);

    QListWidget* list() const { return list_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }
    QPushButton* restoreButton() const { return restore_; }

    // The checked items in list order: the arrangement the dialog shows.
    QStringList arrangement() const;

private:
    // Fills the list: the shown items in order, then the hidden ones in the default order.
    void load(const QStringList& arrangement);
    void move(int by);
    void store();
    void updateButtons();

    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* restore_ = nullptr;
    std::unique_ptr<AppStorageObserver> observer_;
};

}  // namespace orbelle::app
