// The position slider. It reports a change in two ways: a position or range set by the program
// reports only when the position really changes; a scroll by the user reports every time, also
// when the position stays where it was (at either end, say).
#pragma once

#include <QSlider>

namespace player {

class TrackBar : public QSlider {
    Q_OBJECT
  public:
    explicit TrackBar(QWidget* parent = nullptr);

    // A maximum below 0 leaves the range as it was.
    void setMaxPosition(int maximum);

  signals:
    void changed(); // run the slider command

  protected:
    bool event(QEvent* e) override;

  private:
    int depth_ = 0;       // inside the slider's own input handling
    int userActions_ = 0; // scroll actions seen there
};

} // namespace player
