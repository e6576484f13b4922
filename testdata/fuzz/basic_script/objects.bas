Set C = TBenchCounter.Create
For I = 1 To Size
  C.Add I
Next
Result = C.Total
C.Free
