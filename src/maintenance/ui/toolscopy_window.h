#pragma once

#include "maintenance/batch_copy.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qhkj::maintenance::ui {

class TF_list;

// The batch copy window: created once at start-up (which loads the saved state) and shown
// modally from the entrance of function 10; it keeps its lists between showings.
class TF_toolscopy : public QDialog {
    Q_OBJECT
public:
    // listWindow shows the saved state (RzBitBtn13); it may be null.
    TF_toolscopy(core::Services services, TF_list* listWindow, QWidget* parent = nullptr);

    QListWidget* sources() const { return m_lb1; }
    QListWidget* targets() const { return m_lb2; }
    QCheckBox* clearFirst() const { return m_cb1; }
    QLabel* busyLabel() const { return m_lCp; }
    BatchCopy& logic() { return m_logic; }
    // The lists and option as the window holds them now.
    BatchCopyLists lists() const;

    // Centred on the desktop, modal.
    void showModally();

public slots:
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();
    void RzBitBtn5Click();
    void RzBitBtn6Click();
    void RzBitBtn7Click();
    void RzBitBtn8Click();
    void RzBitBtn9Click();
    void RzBitBtn10Click();
    void RzBitBtn11Click();
    void RzBitBtn12Click();
    void RzB_saveClick();
    void RzBitBtn13Click();
    void b_copyClick();

private:
    void FormCreate();
    void buildLayout();
    void addFolder(QListWidget* list, const char* title, bool source);
    void exportList(QListWidget* list, const char* filter);
    void importList(QListWidget* list, const char* filter, const char* title);

    core::Services m_services;
    TF_list* m_listWindow;
    BatchCopy m_logic;
    QListWidget* m_lb1 = nullptr;
    QListWidget* m_lb2 = nullptr;
    QCheckBox* m_cb1 = nullptr;
    QLabel* m_lCp = nullptr;
};

} // namespace qhkj::maintenance::ui
