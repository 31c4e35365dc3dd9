<?xml version="1.0" encoding="UTF-8"?>
<!-- Parar site: the question, then back to the index, or what kept the stop from being done. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Orvo/Redirect"><meta http-equiv="refresh" content="0; url={Orvo/Redirect}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Parar site</h1>
<xsl:choose>
<xsl:when test="Orvo/Redirect"><p id="Ok">Pedido enviado.</p><p><a href="{Orvo/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Orvo/Failed"><p class="error" id="Failed"><xsl:value-of select="Orvo/Failed"/></p><p><a href="index.xml">Continuar</a></p></xsl:when>
<xsl:otherwise>
<table class="form">
<tr><td>Identificador</td><td id="Id"><xsl:value-of select="Orvo/Basic/Id"/></td></tr>
<tr><td>Nome</td><td id="Name"><xsl:value-of select="Orvo/Basic/Name"/></td></tr>
<tr><td>Porta XML-RPC</td><td id="RpcPort"><xsl:value-of select="Orvo/Basic/RpcPort"/></td></tr>
</table>
<form method="post" action="stopOrvo.xml">
<input type="hidden" name="Id" value="{Orvo/Basic/Id}"/>
<input type="submit" class="button" name="btn_stop" id="btn_stop" value="Parar"/>
</form>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
