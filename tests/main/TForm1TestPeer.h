/*
 * Gives a test direct access to one TForm1: building the peer looks up the form's controls and
 * keeps plain pointers to them, while small methods forward calls to the form. The lookups run
 * once, during construction, so the form must already have its named controls by then. The peer
 * owns neither the form nor the controls, so it may be used only while the form lives;
 * NoSettingsTest, for instance, copies the scratch path out before it resets the form.
 */
#pragma once

// The main window's insides as its tests reach them. Each control is found
// by its object name, as a screen reader or a style sheet finds it, and the
// test fails at once when a name is missing; what has no name (the file
// dialogs before they are made, the document, the gestures and the failure
// guard) is reached as TForm1's friend.

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TForm1.h"

class TForm1TestPeer {
public:
    // The body is empty because the default member initializers below do the lookups, once form_
    // is bound.
    explicit TForm1TestPeer(TForm1& form) : form_(form) {}

    // Being const does not protect the form: form_ is a reference, so even a const peer hands out
    // a table that can be changed.
    vorlen::EntryTable& table() const { return form_.table(); }
    const vorlen::ScratchFolder& scratch() const { return form_.scratch(); }
    int selectedEntry() const { return form_.selectedEntry(); }
    void guarded(const std::function<void()>& command) const { form_.guarded(command); }
    void dropFiles(const std::vector<std::string>& paths) const { form_.dropFiles(paths); }
    std::unique_ptr<QMimeData> entryDragData(int entry) const { return form_.entryDragData(entry); }

private:
    template <class Control>
    Control* named(const char* name) const {
        // The search covers the form's whole object tree and matches class as well as name, so a
        // QMenu's name asked for as a QAction also gives null.
        auto* control = form_.findChild<Control*>(QLatin1String(name));
        // qFatal ends the process, so no pointer member below is ever null.
        if (!control)
            qFatal("the main window has no %s named %s", Control::staticMetaObject.className(), name);
        return control;
    }

    // Must stay declared above the controls and dialogs: members are initialized in declaration
    // order, and each of those initializers reads form_.
    TForm1& form_;

public:
    QLabel* const Label1 = named<QLabel>("Label1");
    QLabel* const Label2 = named<QLabel>("Label2");
    QLabel* const Label3 = named<QLabel>("Label3");
    QListView* const ListDAT = named<QListView>("ListDAT");
    QListView* const ListTipo = named<QListView>("ListTipo");
    QListView* const ListTamanho = named<QListView>("ListTamanho");
    QPushButton* const BtnAdd = named<QPushButton>("BtnAdd");
    QPushButton* const BtnRem = named<QPushButton>("BtnRem");
    QPushButton* const BtnExt = named<QPushButton>("BtnExt");
    QPushButton* const BtnVer = named<QPushButton>("BtnVer");
    QPushButton* const BtnSair = named<QPushButton>("BtnSair");

    QMenu* const MenuArquivo = named<QMenu>("MenuArquivo");
    QAction* const MenuArquivoNovo = named<QAction>("MenuArquivoNovo");
    QAction* const MenuArquivoAbrir = named<QAction>("MenuArquivoAbrir");
    QAction* const MenuArquivoSalvar = named<QAction>("MenuArquivoSalvar");
    QAction* const MenuArquivoSalvarComo = named<QAction>("MenuArquivoSalvarComo");
    QAction* const N1 = named<QAction>("N1");
    QAction* const MenuArquivoInfo = named<QAction>("MenuArquivoInfo");
    QAction* const N2 = named<QAction>("N2");
    QAction* const MenuArquivoSair = named<QAction>("MenuArquivoSair");
    QMenu* const MenuAjuda = named<QMenu>("MenuAjuda");
    QAction* const MenuAjudaInstrucoes = named<QAction>("MenuAjudaInstrucoes");
    QAction* const MenuAjudaFormato = named<QAction>("MenuAjudaFormato");
    QAction* const N3 = named<QAction>("N3");
    QAction* const MenuAjudaSobre = named<QAction>("MenuAjudaSobre");

    QMenu* const PopupMenu1 = named<QMenu>("PopupMenu1");
    QAction* const PopUpRemover = named<QAction>("PopUpRemover");
    QAction* const PopUpExtrair = named<QAction>("PopUpExtrair");
    QAction* const Visualizar1 = named<QAction>("Visualizar1");
    QAction* const N4 = named<QAction>("N4");
    QAction* const PopUpSair = named<QAction>("PopUpSair");

    // These bind to the form's own members without a lookup, so a test sees each one's current
    // state.
    LazyFileDialog& AddDlg = form_.AddDlg;
    LazyFileDialog& OpenDialog1 = form_.OpenDialog1;
    LazyFileDialog& SaveDialog1 = form_.SaveDialog1;
    LazyFileDialog& ExtDialog = form_.ExtDialog;
};
