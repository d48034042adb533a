#pragma once

#include <QWidget>

#include "WindowCommands.h"

class QLabel;
class QPushButton;

// The information window: the five figures of the entry table.
class TFormInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);
    // Sets the five labels, shows the window and brings it to the front.
    void showFigures(const vorlen::ArchiveFigures& figures);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* BtnFechar;

public slots:
    void BtnFecharClick();

private:
    bool placed_ = false;
};
