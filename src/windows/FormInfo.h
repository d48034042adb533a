#pragma once

#include "ArchiveCommands.h"

#include <QWidget>

// The information window: the five figures of the entry table.
class TFormInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);
    // Sets the five labels, shows the window and brings it to the front.
    void showFigures(const vorlen::ArchiveFigures& figures);
};

extern TFormInfo* FormInfo;
