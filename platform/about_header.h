// The white header panel at the top of both About dialogs: the logo at its left, a thin border
// that lights up while the mouse is over the panel, and a click that opens the maker's page.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>

class QLabel;

namespace platform {

class AboutHeaderPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kHeight = 65;
    static constexpr int kInnerBorder = 2;
    static constexpr int kLogoWidth = 200;

    explicit AboutHeaderPanel(QWidget* parent = nullptr);

    void setLogo(const QPixmap& logo);
    QLabel* logo() const { return logo_; }

    bool isHovered() const { return hovered_; }
    QColor borderColor() const; // the button-shadow colour, or the highlight while hovered

  signals:
    void clicked(); // on the panel or the logo

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* logo_;
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace platform
