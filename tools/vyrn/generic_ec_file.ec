Ec file (template)
Boundary-layer stand-in deck: lines 1, 4, 5, 6, 8, 41, 44, 45, 56 and 59 are filled in by Tarvik
----------------------------------------------------------------------
   0     ixdmax
   0     icdeb
   0     ixmax
   1     (not used)
   0     izmax
---------------- physical data ----------------
1.0E-06      nu     : kinematic viscosity (m2/s)
1000.0       rho    : density (kg/m3)
5.0E+05      retr   : transition Reynolds number on the arc length
0.05         uemin  : least edge speed at the first computed point, fraction of the station's largest
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
1 ivtran
0            (not used by the stand-in)
0            (not used by the stand-in)
geom.dat     fich1
geom.aux     fich2
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
tec.dat      fich10
0            (not used by the stand-in)
0            (not used by the stand-in)
vtran.dat    fich13
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
0            (not used by the stand-in)
---------------- requested variables (filled in by Tarvik) ----------------
