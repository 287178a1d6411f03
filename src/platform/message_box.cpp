#include "platform/message_box.hpp"

#include "platform/x_errors.hpp"
#include "screen/font.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr int margin = 16;
constexpr int button_width = 75;
constexpr int button_height = 23;
constexpr int button_gap = 8;
// The button with ten pixels above and below it: 23 + 20 = 43.
constexpr int strip_height = button_height + 2 * 10;
constexpr int minimum_width = 180;

// Does no clipping: the rectangle must lie inside the buffer, and one reaching past the stride
// would spill into the next row.
void fill(std::vector<std::uint32_t>& px, int stride, const box_rect& r, std::uint32_t colour) {
    for (int y = r.y; y < r.y + r.height; ++y)
        std::fill_n(px.begin() + static_cast<std::ptrdiff_t>(y) * stride + r.x, r.width, colour);
}

// Draws four bars inside the rectangle's edges, so a thicker frame grows inwards and the outer
// size stays the same. It covers part of the face, which therefore has to be filled first.
void frame_rect(std::vector<std::uint32_t>& px, int stride, const box_rect& r, int thickness,
                std::uint32_t colour) {
    fill(px, stride, {r.x, r.y, r.width, thickness}, colour);
    fill(px, stride, {r.x, r.y + r.height - thickness, r.width, thickness}, colour);
    fill(px, stride, {r.x, r.y, thickness, r.height}, colour);
    fill(px, stride, {r.x + r.width - thickness, r.y, thickness, r.height}, colour);
}

// Writes only the set bits of each glyph, so whatever was painted before shows through between the
// strokes. Each byte of the text takes one cell of 8 x 16 pixels, and nothing is clipped or
// wrapped.
void draw_text(std::vector<std::uint32_t>& px, int stride, int left, int top,
               std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        const std::uint8_t* glyph = screen::font_8x16[static_cast<std::uint8_t>(text[i])];
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col))
                    px[static_cast<std::size_t>(top + row) * stride + left +
                       static_cast<int>(i) * 8 + col] = box_ink;
    }
}

} // namespace

// Sizes the box from its contents, then places the buttons from the right edge. For "Quit?" with
// Yes/No the text is 40 wide and the buttons 2 * 83 - 8 = 158, so the width is max(180, 72, 190) =
// 190 and the height 16 + 18 + 16 + 43 = 93. The buttons then start at x = 16 and x = 99, both at
// y = 60.
box_layout lay_out_box(box_kind kind, std::string_view message) {
    box_layout b;
    std::size_t start = 0;
    for (;;) {
        // There is one more line than there are line feeds: an empty message gives one empty line,
        // and "a\n" gives "a" and an empty line that still takes up height.
        const std::size_t end = message.find('\n', start);
        b.lines.emplace_back(
            message.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The order of the labels fixes the meaning of the button indexes: box_key_press and show_box
    // both count on 0 being Yes or OK and 1 being No.
    if (kind == box_kind::yes_no)
        b.labels = {"Yes", "No"};
    else
        b.labels = {"OK"};
    std::size_t longest = 0;
    for (const auto& line : b.lines)
        longest = std::max(longest, line.size());
    const int text_width = static_cast<int>(longest) * 8;
    // Each button brings a gap with it, and the last one's is taken off again.
    const int buttons_width =
        static_cast<int>(b.labels.size()) * (button_width + button_gap) - button_gap;
    b.width = std::max({minimum_width, text_width + 2 * margin, buttons_width + 2 * margin});
    b.text_left = margin;
    b.text_top = margin;
    const int text_height = static_cast<int>(b.lines.size()) * box_line_height;
    b.height = margin + text_height + margin + strip_height;
    int x = b.width - margin - buttons_width;
    const int y = b.height - strip_height + (strip_height - button_height) / 2;
    for (std::size_t i = 0; i < b.labels.size(); ++i) {
        b.buttons.push_back({x, y, button_width, button_height});
        x += button_width + button_gap;
    }
    return b;
}

// Paints from back to front: paper, strip, message, then each button's face, frame and label. A
// focused index that matches no button simply leaves all of them with the thin frame.
std::vector<std::uint32_t> draw_box(const box_layout& b, int focused) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(b.width) * b.height, box_paper);
    fill(px, b.width, {0, b.height - strip_height, b.width, strip_height}, box_strip);
    for (std::size_t i = 0; i < b.lines.size(); ++i)
        draw_text(px, b.width, b.text_left, b.text_top + static_cast<int>(i) * box_line_height,
                  b.lines[i]);
    for (std::size_t i = 0; i < b.buttons.size(); ++i) {
        const box_rect& r = b.buttons[i];
        fill(px, b.width, r, box_button_face);
        const bool has_focus = static_cast<int>(i) == focused;
        frame_rect(px, b.width, r, has_focus ? 2 : 1, has_focus ? box_focus_edge : box_button_edge);
        const std::string& label = b.labels[i];
        // Centres the label in whole pixels, rounding down: "Yes" is 24 wide, so it starts (75 -
        // 24) / 2 = 25 pixels into the button and (23 - 16) / 2 = 3 below its top.
        draw_text(px, b.width, r.x + (r.width - static_cast<int>(label.size()) * 8) / 2,
                  r.y + (r.height - 16) / 2, label);
    }
    return px;
}

unsigned long pixel_value(std::uint32_t rgb, unsigned long red_mask, unsigned long green_mask,
                          unsigned long blue_mask) {
    const auto channel = [](unsigned value, unsigned long mask) -> unsigned long {
        // An empty mask has no lowest set bit; the count would be the full width of the type, and
        // shifting by that is undefined.
        if (mask == 0) return 0;
        const int shift = std::countr_zero(mask);
        const unsigned long top = mask >> shift;
        // Adding 127, half of 255, rounds to the nearest step. With the mask 0xF800, shift is 11
        // and top is 31, so the value 225 gives (6975 + 127) / 255 = 27, which is then moved up 11
        // bits.
        return (value * top + 127) / 255 << shift;
    };
    return channel(rgb >> 16 & 0xFF, red_mask) | channel(rgb >> 8 & 0xFF, green_mask) |
           channel(rgb & 0xFF, blue_mask);
}

// Keeps no state: the caller applies the returned focus or choice. The focused index must already
// be valid for the kind of box, since Enter and Space hand it back as the choice.
box_key_effect box_key_press(box_kind kind, box_key key, int focused) {
    const int count = kind == box_kind::yes_no ? 2 : 1;
    switch (key) {
    case box_key::enter:
    case box_key::space:
        return {focused, -1};
    case box_key::escape:
        // The Yes/No box has no cancel; the OK box closes as its one button does.
        return {kind == box_kind::ok ? 0 : -1, -1};
    case box_key::letter_y:
        // Letters answer at once, whatever has the focus; in the OK box they do nothing.
        return {kind == box_kind::yes_no ? 0 : -1, -1};
    case box_key::letter_n:
        return {kind == box_kind::yes_no ? 1 : -1, -1};
    case box_key::tab:
    case box_key::right:
    case box_key::down:
        // Wraps from the last button to the first. With the single OK button the result is again
        // 0, which show_box sees as no change and does not repaint.
        return {-1, (focused + 1) % count};
    case box_key::back_tab:
    case box_key::left:
    case box_key::up:
        // Adding count first keeps the dividend from going negative: from button 0 of 2 it is (0 +
        // 2 - 1) % 2 = 1.
        return {-1, (focused + count - 1) % count};
    case box_key::other:
        break;
    }
    return {};
}

namespace {

// Folds the main and keypad variants of a key into one value. The modifier state matters only for
// Tab, because Shift+Tab may arrive either as Tab with Shift set or as a keysym of its own.
box_key key_of(KeySym sym, unsigned state) {
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return box_key::enter;
    case XK_space:
        return box_key::space;
    case XK_Escape:
        return box_key::escape;
    case XK_Tab:
        return (state & ShiftMask) ? box_key::back_tab : box_key::tab;
    case XK_ISO_Left_Tab:
        return box_key::back_tab;
    case XK_Left:
    case XK_KP_Left:
        return box_key::left;
    case XK_Right:
    case XK_KP_Right:
        return box_key::right;
    case XK_Up:
    case XK_KP_Up:
        return box_key::up;
    case XK_Down:
    case XK_KP_Down:
        return box_key::down;
    case XK_y:
    case XK_Y:
        return box_key::letter_y;
    case XK_n:
    case XK_N:
        return box_key::letter_n;
    default:
        return box_key::other;
    }
}

void set_atoms(Display* d, Window w, const char* property,
               std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names)
        atoms.push_back(XInternAtom(d, name, False));
    // For format 32 Xlib expects an array of C longs, even where a long has 64 bits. Atom is an
    // unsigned long, so the vector can be passed as it is.
    XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

// Where the box goes: centred over the owner, else over the screen. The owner may be gone
// already (its loss ends the run, but the box may come first): that is no failure of the box.
// True when the owner was there.
bool centre(Display* d, Window owner, int width, int height, int& x, int& y) {
    const int screen = DefaultScreen(d);
    int cx = DisplayWidth(d, screen) / 2;
    int cy = DisplayHeight(d, screen) / 2;
    XWindowAttributes a;
    Window child;
    int rx = 0, ry = 0;
    const bool found =
        owner != 0 && ask_without_errors(d, [&] {
            return XGetWindowAttributes(d, owner, &a) &&
                   XTranslateCoordinates(d, owner, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        });
    if (found) {
        cx = rx + a.width / 2;
        cy = ry + a.height / 2;
    }
    x = std::max(0, cx - width / 2);
    y = std::max(0, cy - height / 2);
    return found;
}

// The two travel together because the window and the image must both be created with a depth that
// belongs to the visual.
struct box_visual {
    Visual* visual = nullptr;
    int depth = 0;
};

// Accepts the two visual classes that box_pixels can produce values for. Xlib names the field
// c_class in C++, where class is a keyword.
bool pixels_are_colours(const Visual* v) {
    return v->c_class == TrueColor || v->c_class == DirectColor;
}

// The screen's own visual when its pixels are colours, else the deepest one that is, TrueColor
// before DirectColor.
std::optional<box_visual> choose_visual(Display* d, int screen) {
    if (pixels_are_colours(DefaultVisual(d, screen)))
        return box_visual{DefaultVisual(d, screen), DefaultDepth(d, screen)};
    std::optional<box_visual> best;
    // DirectColor is looked at only when no TrueColor visual was found, even if it would be
    // deeper. Among equal depths the first one listed wins.
    for (const int c_class : {TrueColor, DirectColor}) {
        XVisualInfo wanted{};
        wanted.screen = screen;
        wanted.c_class = c_class;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(d, VisualScreenMask | VisualClassMask, &wanted, &count);
        for (int i = 0; i < count; ++i)
            if (!best || found[i].depth > best->depth)
                best = box_visual{found[i].visual, found[i].depth};
        if (found) XFree(found);
        if (best) break;
    }
    return best;
}

// The pixel values of the box's colours. TrueColor pixels are the colours themselves, placed by
// the visual's masks; DirectColor pixels are indexes into the colormap, whose cells hold anything
// until allocated, so each colour gets a cell of its own (black or white when none is free).
class box_pixels {
  public:
    box_pixels(Display* d, const Visual* v, Colormap map) : d_(d), v_(v), map_(map) {}
    // The DirectColor path remembers each colour it has resolved. It is called for every pixel of
    // a paint, and without the list each of these calls would cost a round trip to the server; the
    // box uses just six colours, so a linear search is enough.
    unsigned long operator()(std::uint32_t rgb) {
        if (v_->c_class == TrueColor)
            return pixel_value(rgb, v_->red_mask, v_->green_mask, v_->blue_mask);
        for (const auto& [colour, pixel] : cells_)
            if (colour == rgb) return pixel;
        XColor c{};
        // X colour channels have 16 bits; multiplying by 0x101 repeats the byte, so 0xE1 becomes
        // 0xE1E1 and 0xFF the full 0xFFFF.
        c.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 0x101);
        c.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 0x101);
        c.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        if (!XAllocColor(d_, map_, &c)) {
            // The weights add up to 1000, so the brightness stays within 0 to 255. The focus edge
            // 0x0078D7 gives 94 and falls back to black, the strip 0xF0F0F0 gives 240 and falls
            // back to white.
            const unsigned luma =
                (299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF)) / 1000;
            const int screen = DefaultScreen(d_);
            c.pixel = luma < 128 ? BlackPixel(d_, screen) : WhitePixel(d_, screen);
        }
        // A fallback is remembered as well, so a failed allocation is not tried again.
        cells_.emplace_back(rgb, c.pixel);
        return c.pixel;
    }

  private:
    Display* d_;
    const Visual* v_;
    Colormap map_;
    std::vector<std::pair<std::uint32_t, unsigned long>> cells_;
};

struct box_window {
    Display* d = nullptr;
    Window w = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<char> bytes;

    ~box_window() {
        if (image) {
            image->data = nullptr; // ours, not Xlib's
            XDestroyImage(image);
        }
        if (d) {
            if (gc) XFreeGC(d, gc);
            if (w) XDestroyWindow(d, w);
            if (colormap) XFreeColormap(d, colormap);
            // The errors of requests to a window another client destroyed come back as the box's
            // own, not as the program's window's.
            XSync(d, False);
            forget_box_display(d);
            XCloseDisplay(d);
        }
    }
};

// Only reports and returns not_shown; the Yes named in the line on stderr is left for the caller
// to act on.
box_result refuse(const char* why) {
    std::fprintf(stderr, "tractor_cg: the message box cannot be shown (%s); taken as Yes\n", why);
    std::fflush(stderr);
    return box_result::not_shown;
}

} // namespace

box_result show_box(box_kind kind, std::string_view caption, std::string_view message,
                    unsigned long owner) {
    box_window bw;
    bw.d = XOpenDisplay(nullptr);
    if (!bw.d) return refuse("no X display");
    remember_box_display(bw.d);
    Display* d = bw.d;
    const int screen = DefaultScreen(d);
    const std::optional<box_visual> chosen = choose_visual(d, screen);
    if (!chosen) return refuse("the screen has no TrueColor or DirectColor visual");
    Visual* const visual = chosen->visual;
    const int depth = chosen->depth;

    const box_layout layout = lay_out_box(kind, message);
    int focused = 0; // Yes, resp. OK, is the default button
    int x = 0, y = 0;
    const bool owned = centre(d, owner, layout.width, layout.height, x, y);

    XSetWindowAttributes attributes{};
    unsigned long attribute_mask = CWBackPixel | CWBorderPixel | CWEventMask | CWColormap;
    // A visual other than the screen's own needs a colormap of its own.
    if (visual == DefaultVisual(d, screen)) {
        attributes.colormap = DefaultColormap(d, screen);
    } else {
        bw.colormap = XCreateColormap(d, DefaultRootWindow(d), visual, AllocNone);
        attributes.colormap = bw.colormap;
    }
    box_pixels pixel(d, visual, attributes.colormap);
    attributes.background_pixel = pixel(box_paper);
    attributes.border_pixel = pixel(box_ink);
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    bw.w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(layout.width),
                         static_cast<unsigned>(layout.height), 0, depth, InputOutput, visual,
                         attribute_mask, &attributes);
    const Window w = bw.w;
    const std::string title(caption);
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XClassHint class_hint{const_cast<char*>("tractor_cg"), const_cast<char*>("tractor_cg")};
    XSetClassHint(d, w, &class_hint);
    if (owned) XSetTransientForHint(d, w, owner);
    set_atoms(d, w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    set_atoms(d, w, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL"});
    Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &delete_window, 1);
    XSizeHints size{};
    size.flags = PPosition | USPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = layout.width;
    size.min_height = size.max_height = layout.height;
    XSetWMNormalHints(d, w, &size);
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(d, w, &wm);

    // The image takes the server's format for the depth (16 bits a pixel for depth 16, 32 for
    // depths 24 and 30) and its byte order.
    bw.image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(layout.width),
                            static_cast<unsigned>(layout.height), 32, 0);
    if (!bw.image) return refuse("no image format for the visual");
    bw.bytes.resize(static_cast<std::size_t>(bw.image->bytes_per_line) * layout.height);
    bw.image->data = bw.bytes.data();
    bw.gc = XCreateGC(d, w, 0, nullptr);
    const GC gc = bw.gc;
    XMapRaised(d, w);
    XSync(d, False);
    if (box_display_failed(d)) return refuse("the X server refused the window");

    auto paint = [&] {
        const std::vector<std::uint32_t> rgb = draw_box(layout, focused);
        for (int row = 0; row < layout.height; ++row)
            for (int col = 0; col < layout.width; ++col)
                XPutPixel(bw.image, col, row,
                          pixel(rgb[static_cast<std::size_t>(row) * layout.width + col]));
        XPutImage(d, w, gc, bw.image, 0, 0, 0, 0, static_cast<unsigned>(layout.width),
                  static_cast<unsigned>(layout.height));
        XFlush(d);
    };

    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    int pressed = -1;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        int choose = -1;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) paint();
            break;
        case DestroyNotify:
            // Another client destroyed it (xdotool windowclose does): nobody can answer it now.
            if (e.xdestroywindow.window != w) break;
            bw.w = 0;
            return refuse("another client destroyed it");
        case MapNotify:
            // Without a window manager nobody else gives the box the keyboard.
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            break;
        case KeyPress: {
            char buffer[8];
            KeySym sym = NoSymbol;
            XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
            const box_key_effect effect = box_key_press(kind, key_of(sym, e.xkey.state), focused);
            if (effect.focus >= 0 && effect.focus != focused) {
                focused = effect.focus;
                paint();
            }
            choose = effect.choose;
            break;
        }
        case ButtonPress:
            pressed = -1;
            if (e.xbutton.button == Button1)
                for (std::size_t i = 0; i < layout.buttons.size(); ++i)
                    if (layout.buttons[i].contains(e.xbutton.x, e.xbutton.y))
                        pressed = static_cast<int>(i);
            break;
        case ButtonRelease:
            if (e.xbutton.button == Button1 && pressed >= 0 &&
                layout.buttons[static_cast<std::size_t>(pressed)].contains(e.xbutton.x,
                                                                           e.xbutton.y))
                choose = pressed;
            pressed = -1;
            break;
        case ClientMessage:
            // The window manager's close: the Yes/No box offers no cancel.
            if (e.xclient.message_type == protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == delete_window && kind == box_kind::ok)
                choose = 0;
            break;
        default:
            break;
        }
        if (choose >= 0) {
            if (kind == box_kind::ok) return box_result::ok;
            return choose == 0 ? box_result::yes : box_result::no;
        }
    }
}

} // namespace platform
