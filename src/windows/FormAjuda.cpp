/*
 * Builds a fixed-size window around one list, which showLines refills and then brings up through
 * showAndRaise. The list neither sorts nor wraps, so rows keep the order and breaks of the lines
 * passed in. The placed_ flag limits centring to the first showing.
 */
#include "FormAjuda.h"

#include <QFont>
#include <QListWidget>

#include "Cp1252.h"
#include "WindowLayout.h"

TFormAjuda::TFormAjuda(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("FormAjuda");
    setWindowTitle("Ajuda");
    setFixedSize(592, 543);
    setFont(layoutFont("MS Sans Serif", 13, false, QFont::SansSerif));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName(QString::fromUtf8("Texto da ajuda"));
    // The list is 1 pixel wider and 2 pixels taller than the 592 by 543 window, so its right and
    // bottom edges are clipped.
    ListBox1->setGeometry(0, 0, 593, 545);
    ListBox1->setFont(layoutFont("Courier New", 13, true, QFont::TypeWriter));
    QPalette rowPalette = ListBox1->palette();
    rowPalette.setColor(QPalette::Text, Qt::black);
    ListBox1->setPalette(rowPalette);
    ListBox1->setItemDelegate(new FixedRowDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSortingEnabled(false);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setWordWrap(false);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    closeOnEscape(this);
}

void TFormAjuda::showLines(const std::vector<std::string>& lines) {
    setWindowTitle("Ajuda - Formato DAT");
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) rows.append(QString::fromStdString(vorlen::cp1252ToUtf8(line)));
    // addItems appends, so without this the previous text would stay above the new one.
    ListBox1->clear();
    ListBox1->addItems(rows);

    showAndRaise(this, placed_);
}
