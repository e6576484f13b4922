type TPoint = record X, Y: Integer; end;
var P: TPoint;
begin with P do begin X := 1; Y := 2; end; Result := P.X + P.Y; end.