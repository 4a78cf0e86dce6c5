// views/highlights.h: the marks of the current record and the current field
// of an image: in a table view a row and a column's cells drawn with the
// image's highlight attributes, in a form the rows of the current record's
// slot of a multi-record region and the current field's cells. The place a
// highlight was drawn at is remembered with the image, so that erasing puts
// back exactly what the view drew there. An attribute of 255 means no
// highlight.
#pragma once

namespace views {

// Image argument -1: the current image.
constexpr int kCurrentImage = -1;

// Draw or erase the highlights of an image and, in the form view, of the
// detail forms' images on the master's current page (erasing: on the page
// remembered with the highlight). Nothing without a current image, for a
// negative image other than -1 and, outside the form view, for an image
// whose window is not a real window.
void show_current_highlight(int image);
void hide_current_highlight(int image);
// With an image (or kCurrentImage): hide, then show its highlights. With
// kForgetHighlight: the last place is forgotten (nothing is erased, the view
// was drawn again) and the current image's highlights are shown.
constexpr int kForgetHighlight = -2;
void refresh_current_highlight(int image);

// One image's highlights.
void draw_record_highlight(int image);
void erase_record_highlight(int image);

}  // namespace views
