/*
 * Paints the main window's seven toolbar icons with QPainter instead of loading image files. Draw
 * gives each painting function a fresh transparent 16 x 16 pixmap with antialiasing and a
 * one-pixel ink pen, then wraps the result in a QIcon. Sheet and Envelope draw the shapes that
 * several icons share. ToolbarImages lists the icons in the order the header numbers them.
 */
#include "ui/main/toolimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace zel::ui {

namespace {

// The palette shared by every icon: ink for outlines, paper and envelope fills, and three accent
// colours.
const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 250);
const QColor kEnvelope(250, 240, 200);
const QColor kBlue(30, 90, 200);
const QColor kGreen(20, 140, 60);
const QColor kRed(200, 30, 30);

// The pen and antialiasing set here are each painting function's starting state; the brush stays
// at the painter's default, so shapes are unfilled until a function sets one.
QIcon Draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(kToolImageSize, kToolImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kInk, 1));
    paint(painter);
    // Painting has to be finished before the pixmap is made into an icon.
    painter.end();
    return QIcon(pixmap);
}

// A sheet of paper with a folded corner.
void Sheet(QPainter& p) {
    QPainterPath sheet;
    // Coordinates ending in .5 put one-pixel lines on pixel centres so they stay sharp under
    // antialiasing; the corner from (9.5, 1.5) to (12.5, 4.5) is cut off, and the two lines below
    // draw the fold.
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(12.5, 4.5);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
}

// A closed envelope in the rectangle x, y, w, h.
void Envelope(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
    p.setBrush(kEnvelope);
    p.drawRect(QRectF(x, y, w, h));
    // The flap's two lines meet in the middle at 60% of the height: for Reply's envelope (4.5,
    // 6.5, 10, 7) that is (9.5, 10.7).
    p.drawLine(QPointF(x, y), QPointF(x + w / 2, y + h * 0.6));
    p.drawLine(QPointF(x + w / 2, y + h * 0.6), QPointF(x + w, y));
}

void NewMessage(QPainter& p) {
    Sheet(p);
    p.setPen(QPen(kGreen, 2));
    // A green plus centred at (11, 12) over the sheet's lower right, each arm six pixels long.
    p.drawLine(QPointF(11, 9), QPointF(11, 15));
    p.drawLine(QPointF(8, 12), QPointF(14, 12));
}

void Reply(QPainter& p) {
    Envelope(p, 4.5, 6.5, 10, 7);
    p.setPen(QPen(kBlue, 2));
    // Envelope left its fill brush set, which would otherwise fill the curved arrow's path.
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(10, 4);
    arrow.quadTo(5, 1, 2, 5);
    p.drawPath(arrow);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(0.5, 2.5), QPointF(4.5, 7.5), QPointF(0.5, 8)}));
}

void Editor(QPainter& p) {
    Sheet(p);
    p.setPen(QPen(kInk, 1));
    // Rule lines at y = 6.5, 8.5, 10.5 and 12.5; the next step, 14.5, is past the limit of 13.
    for (qreal y = 6.5; y < 13; y += 2) p.drawLine(QPointF(5, y), QPointF(9, y));
    // Pencil across the sheet.
    p.setPen(QPen(QColor(150, 100, 20), 3, Qt::SolidLine, Qt::FlatCap));
    // The flat-capped brown stroke is the pencil's body, and the thin ink line after it is its
    // point.
    p.drawLine(QPointF(14.5, 4.5), QPointF(8, 11));
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(8, 11), QPointF(6.5, 13.5));
}

void Receive(QPainter& p) {
    Envelope(p, 1.5, 8.5, 13, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // A downward arrow, shaft then head, whose tip at y = 8.5 touches the envelope's top edge.
    p.drawRect(QRectF(6.5, 0.5, 3, 4));
    p.drawPolygon(QPolygonF({QPointF(4, 4.5), QPointF(12, 4.5), QPointF(8, 8.5)}));
}

void Application(QPainter& p) {
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // A blue title bar with a paper-coloured square at its right end, then two dark squares in the
    // window's body.
    p.drawRect(QRectF(2, 3, 12, 3));
    p.setBrush(kPaper);
    p.drawRect(QRectF(11, 3.5, 2, 2));
    p.setBrush(kInk);
    p.drawRect(QRectF(4, 8, 3, 3));
    p.drawRect(QRectF(9, 8, 3, 3));
}

void ExtendSelection(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    for (int row = 0; row < 3; ++row) {
        // The top two rows are filled in the selection colour and the third is left blank; the
        // green arrow beside them points down.
        p.setBrush(row < 2 ? QColor(110, 150, 230) : kPaper);
        p.drawRect(QRectF(1.5, 1.5 + row * 4, 9, 3));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(12, 5, 2, 6));
    p.drawPolygon(QPolygonF({QPointF(10, 10.5), QPointF(16, 10.5), QPointF(13, 14.5)}));
}

void Delete(QPainter& p) {
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    // Round caps finish the two diagonals of the red cross.
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
}

}  // namespace

QList<QIcon> ToolbarImages() {
    // This order must match the header's numbering of the images.
    return {Draw(NewMessage),  Draw(Reply),           Draw(Editor), Draw(Receive),
            Draw(Application), Draw(ExtendSelection), Draw(Delete)};
}

}  // namespace zel::ui
