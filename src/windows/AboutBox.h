#pragma once

#include <QWidget>

// The About box: logo, product title, version and the maker's notice.
class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // The About command: sets the three texts, shows the box and brings it to the front.
    void showAbout();
};

extern TAboutBox* AboutBox;
