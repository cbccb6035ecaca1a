// The names of the web surface's widgets, as the page knows them.
#include "web/ofWebControl.h"

const char* ofWebWidgetName(ofWebWidget widget) {
    switch (widget) {
        case ofWebWidget::Pad: return "pad";
        case ofWebWidget::PadYX: return "padyx";
        case ofWebWidget::Fader: return "fader";
        case ofWebWidget::Button: return "button";
        case ofWebWidget::Toggle: return "toggle";
    }
    return "fader";
}
