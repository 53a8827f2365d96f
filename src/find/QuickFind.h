#pragma once

#include <QWidget>

#include <functional>

class QCompleter;
class QLineEdit;
class QStandardItemModel;
class QTreeView;

namespace qm::find {
class StudentIndex;
}

namespace qm::ui {

// 快速查找: a box whose drop-down lists, as the user types, at most 20 students
// (学号, 姓名, class path) found by 学号, 姓名 or its pinyin and the end of
// 身份证号. Enter or a click on an entry tells studentChosen; Enter without an
// entry highlighted takes the first one. The index is the session's; it is read
// again when the box gets the focus after students changed.
class QuickFind final : public QWidget
{
    Q_OBJECT

public:
    // The index the box searches; by default the session's (SessionIndex).
    using IndexSource = std::function<const qm::find::StudentIndex&()>;

    explicit QuickFind(QWidget* parent = nullptr);
    ~QuickFind() override;

    void setIndexSource(IndexSource source) { m_index = std::move(source); }

    QLineEdit* lineEdit() const { return m_edit; }
    QTreeView* popup() const { return m_popup; }
    // The students the drop-down lists now.
    int resultCount() const;
    QString resultId(int row) const;
    // Puts the focus into the box with its text selected (Ctrl+F).
    void activate();

signals:
    void studentChosen(const QString& studentId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void choose(int row);
    const qm::find::StudentIndex* currentIndex();

    QLineEdit* m_edit;
    QTreeView* m_popup;
    QStandardItemModel* m_model;
    QCompleter* m_completer;
    IndexSource m_index;
};

} // namespace qm::ui
