#pragma once
// The areas of the graphical table map and the tables placed on their pictures: areas
// (orvttmap) with a picture of the map picture container, and points (orvtpnt) in ten-thousandths
// of the picture's width and height, so that they do not depend on the size at which the picture
// is drawn. A table may have several points in one area; its marker is drawn at their average.
#include <array>
#include <optional>
#include <vector>

#include "foundation/text/string.h"

class Mesa;
class TPicContainer;
enum class TableState : int;

// Coordinates of a drawing are ten-thousandths of its width and height.
inline constexpr int kMapScale = 10000;

// The area pictures by name, loaded from "files\maps" at start-up and kept for the program's life.
TPicContainer& TableMapPictures();
inline constexpr const char* kTableMapPictureFolder = "files\\maps";

// The palette colour of a table's marker: never opened 0, used today 30, open 5, bill printed 180.
int MapColour(TableState state);

// A table's marker: the average of its points in the area.
struct MapMarker {
    int table = 0;
    double x = 0;
    double y = 0;
};
std::vector<MapMarker> AreaMarkers(int area);
// The area in which the table has a point, or nullopt.
std::optional<int> AreaOfTable(int table);
// The table of the area whose point lies nearest to (x, y) (squared distance; of equals the first
// in the points table); 0 when the area has no points.
int NearestTable(int area, int x, int y);

// Whether the table is offered to the employee on the map: the employee must exist and have
// access to the table (given, or found by number when table is not -1), which must lie in the
// terminal's "LIMMES" set and, while a current employee is set, in the employee's table group;
// otherwise only an open table that the current employee opened.
bool TableVisibleOnMap(const Mesa* mesa, int employee, int table);

// Whether some area has a picture that the container holds.
bool TableMapHasPictures();

// The points touched in the learning editor, in pixels from the drawing's top-left corner: at
// most ten, and from then on each new one overwrites the oldest.
class TouchedPoints {
  public:
    static constexpr int kCapacity = 10;
    struct Point {
        int x = 0;
        int y = 0;
    };
    void Add(int x, int y);
    void Clear() { count_ = next_ = 0; }
    int Count() const { return count_; }
    const Point& At(int i) const { return points_[static_cast<size_t>(i)]; }

  private:
    std::array<Point, kCapacity> points_{};
    int count_ = 0;
    int next_ = 0;
};

// Replaces the table's points in the area by the touched ones, scaled from a drawing of width x
// height pixels, and saves them.
void StoreTablePoints(int area, int table, const TouchedPoints& touched, int width, int height);
// Removes every point of the area and saves.
void DeleteAreaPoints(int area);
// Adds an area under the next code of the areas table with an empty picture; nullopt when no code
// could be had.
std::optional<int> AddArea(const String& name);
// Removes the area and all its points.
void DeleteArea(int area);
