#pragma once

#include <QIcon>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The About box: logo, product title, version and the maker's notice.
class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // The About command: sets the three texts, shows the box and brings it to the front.
    void showAbout();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QPushButton* OKButton;

public slots:
    void OKButtonClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};

// The program's icon, built in with the logo; the application's window icon.
QIcon vorlenIcon();
