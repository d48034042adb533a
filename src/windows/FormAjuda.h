#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;

// The help window: one row per line of a help file.
class TFormAjuda : public QWidget {
    Q_OBJECT
public:
    explicit TFormAjuda(QWidget* parent = nullptr);
    // Replaces the rows with these lines (Windows-1252 bytes), sets the
    // caption, shows the window and brings it to the front.
    void showLines(const std::vector<std::string>& lines);

    QListWidget* ListBox1;

private:
    bool placed_ = false;
};
