#ifndef QUILLFEN_MODEL_TABLEEXTENT_H
#define QUILLFEN_MODEL_TABLEEXTENT_H

// What the root and stem readers find in their table: the extent of its points and its
// number of trees. 100000 on every bound until the reader has read them.
class TableExtent {
public:
    double getxMin() const { return xMinimum; }
    double getxMax() const { return xMaximum; }
    double getyMin() const { return yMinimum; }
    double getyMax() const { return yMaximum; }
    int getNumberOfTrees() const { return numberOfTrees; }

protected:
    double xMinimum = 100000.0;
    double xMaximum = 100000.0;
    double yMinimum = 100000.0;
    double yMaximum = 100000.0;
    int numberOfTrees = 0;
};

#endif
