#pragma once

#include <QLabel>

namespace qm::ui {

// How a one-line text wider than its room is cut, in labels and in list columns
// alike: at the right, ending in "…".
inline constexpr Qt::TextElideMode kCutTextElide = Qt::ElideRight;

// A one-line label whose text, when wider than the label, is cut at the right with
// an ellipsis and shown whole as its tooltip (no tooltip while the text fits). It
// may be laid out narrower than its text. A word-wrapped or rich-text label shows
// its text as QLabel does.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as it shows at the label's present width.
    QString shownText() const;
    bool isCut() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool elides() const;
    QRect textRect() const;
    void updateToolTip();
};

} // namespace qm::ui
